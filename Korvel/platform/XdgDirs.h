#pragma once
// The XDG base folders and user folders, read from the environment at the time of each call (tests
// point HOME and the XDG variables at a temporary folder).
//
// What to do when HOME itself is missing differs between callers (some refuse, some fall back to a
// place that cannot exist, some to "/"), so the functions that need a home take the one the caller
// settled on.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace korvel::XdgDirs {

// $HOME when it is set and not empty.
std::optional<std::filesystem::path> home();

// $XDG_DATA_HOME when it is absolute, else `home`/.local/share.
std::filesystem::path dataHome(const std::filesystem::path& home);
// $XDG_CONFIG_HOME when it is absolute, else `home`/.config.
std::filesystem::path configHome(const std::filesystem::path& home);
// The folders of $XDG_DATA_DIRS in its order (empty entries skipped), /usr/local/share and
// /usr/share when it is unset or empty.
std::vector<std::filesystem::path> dataDirs();

// One value as user-dirs.dirs writes it: "$HOME", "$HOME/…" or an absolute path, in double quotes or
// bare, a backslash taking the next byte as it is. Anything else names no folder.
std::optional<std::filesystem::path> userDirValue(std::string_view raw, const std::filesystem::path& home);

// The folder XDG_<name>_DIR of configHome(home)/user-dirs.dirs (name "DESKTOP", "DOCUMENTS", …).
// Blank and comment lines are skipped and the last assignment holds, even one that names no folder.
// The file is read only when it is a regular file of at most 1 MiB (a FIFO there never blocks).
std::optional<std::filesystem::path> userDir(std::string_view name, const std::filesystem::path& home);

// The same look-up in the text of such a file.
std::optional<std::filesystem::path> userDirIn(std::string_view text, std::string_view name,
                                               const std::filesystem::path& home);

} // namespace korvel::XdgDirs
