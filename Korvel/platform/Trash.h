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
// "stem 3.ext", … The .trashinfo takes its name before the item moves and never replaces one, so two
// processes can never take one slot, and the move itself never replaces anything (RENAME_NOREPLACE).
// The record is written unnamed (O_TMPFILE) and linked into place complete, so a process killed at
// any moment leaves no empty or partial .trashinfo; where the file system has no unnamed files it is
// created by name (O_EXCL) and written, and removeAbandonedRecords() clears what a kill left there.
// An item that fails to move leaves no .trashinfo behind.
//
// Descriptors. The Trash folders (the Trash, files/ and info/) are opened without following a link
// in their own place and checked to be ours; every move and record goes through those descriptors
// and the descriptor of the item's folder, with single names, so a folder swapped for a link after
// the checks cannot redirect anything.
//
// Put-back moves the item back only when its .trashinfo still names the original place, never over
// an item that appeared there since, and removes the .trashinfo once the item is back.
//
// The free functions read the environment on every call (tests point HOME and XDG_DATA_HOME at a
// temporary folder), keep no state and are thread-safe. A Batch does the same for many items, looking
// up and opening each Trash and each folder once. Blocking (file-system calls only).

#include "Korvel/core/Result.h"

#include <cstddef>
#include <filesystem>
#include <memory>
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

// Many moves to and from the Trash with the same results as the free functions, for one run of
// items: the environment is read when the batch is made, and each Trash (by device) and each folder
// items come from or go back to is looked up and opened once. One thread at a time.
class Batch {
public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    Result<std::filesystem::path> moveToTrash(const std::filesystem::path& item);
    std::optional<Info> infoFor(const std::filesystem::path& trashed);
    Result<void> putBack(const std::filesystem::path& trashed, const std::filesystem::path& original);
    // Whether a path is a slot of a Trash (<trash>/files/<name> with info/ beside), record or not.
    bool isSlot(const std::filesystem::path& path);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Removes the empty .trashinfo files older than a minute from the Trash that items of `folder` go
// to (when it exists): what a process killed between creating and writing a record leaves, and what
// Trash listers cannot parse. Gives how many went.
std::size_t removeAbandonedRecords(const std::filesystem::path& folder);

} // namespace korvel::Trash
