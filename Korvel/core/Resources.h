#pragma once
// Where the running program finds its resources (the shader source, the logo, the cat's meows):
// one lookup for all of them, so that a program run from another folder, or installed, finds every
// one the same way.
//
// $PLUMETA_RESOURCES_DIR, when set and not empty, is the one place looked at (tests use it to stand
// in for the resources). Otherwise, in order, the first folder that holds the file:
//   1. beside the executable: <exe folder>/Resources;
//   2. the install prefix's data folder: <exe folder>/../share/plumeta, then the prefix the build
//      was configured with;
//   3. the source tree's Resources folder the build was made from.
// When no folder holds it, the path in the last place is returned, so the error that follows names
// a real place to look.

#include <filesystem>
#include <string_view>
#include <vector>

namespace korvel::resources {

// The candidate folders, in order of preference, for a program whose executable is in exeFolder.
std::vector<std::filesystem::path> folders(const std::filesystem::path& exeFolder);

// The path of the resource `name` (a file name such as "Shaders.glsl").
std::filesystem::path find(std::string_view name);

} // namespace korvel::resources
