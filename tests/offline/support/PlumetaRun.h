#pragma once
// Runs the real plumeta program in a headless mode the way a user without a display would: no
// DISPLAY, Qt's offscreen platform with one pinned screen, a temporary HOME and runtime folder.
//
// The pinned screen is the engine's standard 1600 × 900 desk, drawn at 0.4 pixels per point
// (640 × 360 pixels) unless a test asks for another scale, so every render stays small and quick.

#include "Korvel/core/Process.h"
#include "fixtures/TempHome.h"

#include <filesystem>
#include <string>
#include <vector>

namespace korvel::offlinetest {

inline constexpr int screenWidth = 1600;
inline constexpr int screenHeight = 900;
inline constexpr const char* smallScale = "0.4"; // 640 × 360 pixels

std::filesystem::path plumetaProgram();

// plumeta with `args` in `work` (which also holds the HOME and the screen file).
ProcessResult runPlumeta(const TempDir& work, const std::vector<std::string>& args,
                         int width = screenWidth, int height = screenHeight);
// The same under a file-size limit of `limitKiB` (writes past it fail with EFBIG).
ProcessResult runPlumetaWithFileLimit(const TempDir& work, const std::vector<std::string>& args, int limitKiB);

// The lines of a text, without their line feeds.
std::vector<std::string> lines(const std::string& text);
// The lines that start with `prefix`.
std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix);

} // namespace korvel::offlinetest
