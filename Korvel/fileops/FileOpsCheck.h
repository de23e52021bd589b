#pragma once
// The file-operation self test: lays out a small desktop inside a scratch folder, with items chosen
// to probe the safety gate, and drives the real operations over it: delete, Trash and undo, the
// gate alone, an icon position on the real desktop, and the eject and remount cycle of two disk
// images that it makes and attaches (always detached again at the end). Prints one line per check
// ("PASS name" or "FAIL name") and returns true when every check passed. Runs on the main thread and
// pumps the main queue while it waits for the operations.
//
// The scratch folder must be given as an absolute path and be absent, empty, or hold only what
// earlier runs of the test made (CheckSandbox.h): the test deletes items inside it, so a folder
// of someone's files is refused untouched, with nothing written.
//
// A SIGINT, SIGTERM or SIGHUP stops the test at its next step: its file comes back out of the Trash
// and its images are detached before the process ends by that signal (CheckInterrupt.h). Each run
// first clears what runs that could not clean up (killed, or of older builds) left: their attached
// test images and their file in the home Trash.

#include <filesystem>

namespace korvel::FileOps {

// The manifest in a scratch folder of the self test: what its runs made there.
inline constexpr const char* selfTestMarker = ".korvel-fileops-self-test";

bool selfTest(const std::filesystem::path& sandbox);

} // namespace korvel::FileOps
