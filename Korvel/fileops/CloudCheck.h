#pragma once
// The cloud self test: checks the file operations on items whose content lives only in the cloud
// drive (stubs): the cloud-only test, the Trash, the undo and the permanent delete, none of which
// may fetch the content. It makes a folder of its own directly inside the cloud drive (never the
// drive or its parents), fills it, evicts the files' content, runs the checks, and removes its
// folder in every case.
//
// On a machine without a cloud drive (CloudFiles.h) it prints the one line
// "no iCloud Drive access: <reason>" and returns false at once. Runs on the main thread and pumps
// the main queue while it waits for the operations.

namespace korvel::FileOps {

bool iCloudTest();

} // namespace korvel::FileOps
