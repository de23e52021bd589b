#pragma once
// The archive self test: checks the classification chain end to end on real files inside a
// scratch folder, never on the user's desktop, folders or catalogue: the classifier's decisions on
// typical desktop items, exact-copy detection, a batch applied to the keep and archive folders with
// the free-name rule, the catalogue's rows, search and page, and the undo. Prints one line per check
// ("PASS name" or "FAIL name"), all twenty of them, and returns true when every one passed.
//
// It points the configuration folder, the keep and archive folders and the catalogue file into the
// scratch folder (the *Prueba overrides) and leaves them so: the process ends after the test.
//
// The scratch folder must be given as an absolute path and be absent, empty, or hold only what
// earlier runs of this test made (CheckSandbox.h): the test first removes everything in it, so a
// folder of someone's files is refused untouched, with nothing written.
// Runs on the main thread and pumps the main queue while it waits for the operations.

#include <filesystem>

namespace korvel::FileOps {

// The manifest in a scratch folder of this test: what its runs made there.
inline constexpr const char* clasificaTestMarker = ".korvel-archive-self-test";

bool clasificaTest(const std::filesystem::path& sandbox);

} // namespace korvel::FileOps
