#pragma once
// Undoing a Trash run or an applied classification: every recorded move goes back to where the item
// was on the desktop, then the icons that came back get their old positions.
//
// A record the shell moved goes back through the shell (the move-back script, at most 60 a run, up
// to four runs at a time), and the icons that came back get their positions in one run;
// any other record is moved back in process, and goes through the shell only when that fails. Items
// in a Trash go back only while their .trashinfo still names the original place; nothing is ever
// moved over an item that appeared at the original place meanwhile.
//
// The count is that of the moves this undo completed: an item is back when the very item that was
// at the record's new place (same device and inode) is now at its original place, never merely
// because something sits there. Returns at once; `done` runs once on the main queue, after the
// history-log line "undo trash: restored N of M".

#include "Korvel/core/FileOpsTypes.h"

#include <functional>
#include <vector>

namespace korvel::FileOps {

void undoTrash(std::vector<Trashed> records, std::function<void(int)> done);

} // namespace korvel::FileOps
