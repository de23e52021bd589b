// The scripts that move items, apart from the desktop's icon stores: the script tool answers them
// without loading anything the icons need.

#include "Korvel/platform/FinderScripts.h"

#include "Korvel/core/SafeMove.h"
#include "Korvel/platform/Trash.h"

#include <sys/stat.h>

namespace korvel::FinderScripts {

namespace fs = std::filesystem;

bool itemExists(const fs::path& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

fs::path withoutFinalSlash(fs::path p)
{
    while (!p.has_filename() && p.has_relative_path())
        p = p.parent_path();
    return p;
}

namespace {

// Every item to the Trash. An item that stays where it was makes the run fail with the system's
// reason for it ("Permission denied", "No space left on device"; the last one when several stayed),
// which the file operations give as the item's reason; the output still lists every item.
Answer trashItems(const std::vector<std::string>& args)
{
    Trash::Batch batch;
    std::string out;
    std::string reason;
    for (const std::string& p : args) {
        const fs::path item = withoutFinalSlash(fs::path(p));
        auto moved = batch.moveToTrash(item);
        out += p + "\t" + (moved.ok() ? moved.value().string() : std::string()) + "\n";
        if (!moved.ok() && itemExists(item))
            reason = moved.error().message();
    }
    // The script's returned text, followed by the line feed the tool ends every result with.
    if (!reason.empty())
        return Answer {out + "\n", reason + "\n", 1};
    return Answer {out + "\n", "", 0};
}

// One item back to folder/wanted, never over anything. An item in a Trash goes back only while its
// .trashinfo names that place; a Trash slot whose record is gone or names another place stays.
void moveBack(Trash::Batch& batch, const fs::path& src, const fs::path& folder, const std::string& wanted)
{
    if (wanted.empty() || wanted == "." || wanted == ".." || wanted.find('/') != std::string::npos)
        return;
    const fs::path to = folder / wanted;
    if (batch.putBack(src, to).ok() || batch.isSlot(src))
        return;
    if (itemExists(src))
        (void)safeMove(src, to);
}

Answer moveItemsBack(const std::vector<std::string>& args)
{
    Trash::Batch batch;
    for (std::size_t i = 0; i + 2 < args.size(); i += 3)
        moveBack(batch, withoutFinalSlash(fs::path(args[i])), fs::path(args[i + 1]), args[i + 2]);
    return Answer {};
}

} // namespace

std::optional<Answer> runMoves(const std::string& script, const std::vector<std::string>& args)
{
    if (script == trashScript)
        return trashItems(args);
    if (script == moveBackScript)
        return moveItemsBack(args);
    return std::nullopt;
}

} // namespace korvel::FinderScripts
