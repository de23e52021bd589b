#pragma once
// The freedesktop Trash: the one place where items go to the Trash and come back from it, so that
// every Linux file manager and the trash-cli tools see the same Trash we do.
//
// Layout. An item goes to the Trash of its own file system, never by a copy across disks:
// - on the device of the home Trash ($XDG_DATA_HOME/Trash, $HOME/.local/share/Trash when
//   XDG_DATA_HOME is unset or relative), there;
// - elsewhere, to the volume's Trash below the mount point (topdir) of the item's device:
//   "$topdir/.Trash/$uid" when "$topdir/.Trash" is a sticky folder that is not a link, else
//   "$topdir/.Trash-$uid" (made with mode 0700 when missing, and used only when it is a folder of
//   ours and not a link).
// Each Trash holds files/<slot> (the item itself) and info/<slot>.trashinfo:
//     [Trash Info]
//     Path=<original path, percent-encoded; relative to topdir in a volume Trash>
//     DeletionDate=YYYY-MM-DDThh:mm:ss   (local time)
//
// Slots. The item keeps its name when that slot is free; otherwise it gets "stem 2.ext",
// "stem 3.ext", … The .trashinfo is created with O_EXCL before the item moves, so two processes can
// never take one slot, and the move itself never replaces anything (RENAME_NOREPLACE). An item that
// fails to move leaves no .trashinfo behind.
//
// Put-back moves the item back only when its .trashinfo still names the original place, never over
// an item that appeared there since, and removes the .trashinfo once the item is back.
//
// The environment is read on every call (tests point HOME and XDG_DATA_HOME at a temporary folder).
// No state; thread-safe. Blocking (file-system calls only).

#include "Korvel/core/Result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::Trash {

// $XDG_DATA_HOME/Trash (or $HOME/.local/share/Trash), from the environment at the time of the call.
std::filesystem::path homeTrash();

// Moves `item` (a link as the link itself) into the Trash of its file system; gives its new place
// (<trash>/files/<slot>).
Result<std::filesystem::path> moveToTrash(const std::filesystem::path& item);

// What a .trashinfo says about one slot of a Trash.
struct Info {
    std::filesystem::path infoFile;  // <trash>/info/<slot>.trashinfo
    std::filesystem::path original;  // the decoded Path, made absolute for a volume Trash
    std::string deletionDate;        // as written
};

// The .trashinfo of an item that lies in some Trash's files folder; none when `trashed` is not in a
// files folder or its .trashinfo cannot be read or parsed.
std::optional<Info> infoFor(const std::filesystem::path& trashed);

// Moves the item at `trashed` (a slot of some Trash) back to `original`, when the slot's .trashinfo
// still names `original`; never replaces anything at `original`. Removes the .trashinfo afterwards.
Result<void> putBack(const std::filesystem::path& trashed, const std::filesystem::path& original);

// The name of the n-th slot for `name` (n = 1: the name itself; then "stem n.ext").
std::string slotName(std::string_view name, int n);

} // namespace korvel::Trash
