#pragma once
// The file-operation self test: lays out a small desktop inside a scratch folder, with items chosen
// to probe the safety gate, and drives the real operations over it: delete, Trash and undo, the
// gate alone, an icon position on the real desktop, and the eject and remount cycle of two disk
// images that it makes and attaches (always detached again at the end). Prints one line per check
// ("PASS name" or "FAIL name") and returns true when every check passed. Runs on the main thread and
// pumps the main queue while it waits for the operations.
//
// The scratch folder must be absent, empty, or one that an earlier run of the test marked as its
// own: the test deletes items inside it, so a folder of someone's files is refused untouched.

#include <filesystem>

namespace korvel::FileOps {

// The file that marks a scratch folder as the self test's own.
inline constexpr const char* selfTestMarker = ".korvel-fileops-self-test";

bool selfTest(const std::filesystem::path& sandbox);

} // namespace korvel::FileOps
