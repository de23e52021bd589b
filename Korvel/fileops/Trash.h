#pragma once
// Moving desktop items to the Trash, and removing them for good (only the self tests do that).
//
// Both operations return at once; their work runs on one task of the global pool, and the completion
// runs exactly once on the main queue. Every target passes the gate (Refusal.h) against one
// disk-image report taken for the whole call, and ends in `done` or `failed`.
//
// The Trash goes through the desktop shell (the trash script of plumeta-finder, at most 80 items a
// run, up to four runs at a time, their answers read in batch order), except items whose content lives only in a cloud drive, and items whose path could not come
// back intact through the script's tab- and line-separated output (a tab or line feed in the name, or
// bytes that are not UTF-8): those go to the Trash in process, so that their undo record is never
// lost. An item counts as trashed when it is no longer at its place; its Trashed record exists when
// its place in the Trash is known.

#include "Korvel/core/FileOpsTypes.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace korvel::FileOps {

using OutcomeDone = std::function<void(Outcome)>;

void trash(std::vector<Target> targets, std::filesystem::path root, OutcomeDone done);

// Removes items for good: a folder with all it holds, a symbolic link as the link.
void deleteItems(std::vector<Target> targets, std::filesystem::path root, OutcomeDone done);

// Whether an item's content lives only in the cloud drive (nothing to download for the Trash).
bool isCloudOnly(const std::filesystem::path& item);

// Whether a path survives the trash script's output as it is (no tab, no line feed, UTF-8).
bool passesThroughShellOutput(const std::filesystem::path& item);

} // namespace korvel::FileOps
