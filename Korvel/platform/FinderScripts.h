#pragma once
// The desktop shell's scripts: fixed texts that the file operations send to the script tool
// (plumeta-finder), each with its items as separate arguments, and the tool's side that answers them
// on the Linux desktop.
//
// What the tool does for each text:
// - trashScript (argv: item paths): each item to the freedesktop Trash; prints one line per argument,
//   "path<TAB>place in the Trash", or "path<TAB>" when the item stayed, then one more line feed.
// - moveBackScript (argv: triples of present place, folder, wanted name): each item back into the
//   folder under the wanted name, never over anything; an item in a Trash goes back only when its
//   .trashinfo still names that place. A triple that fails is skipped. No output.
// - positionScript (argv: triples of path, x, y as integers): stores the desktop icon positions in
//   the store of the desktop that draws the icons and makes it show them (IconPositions.h); a triple
//   that fails (no such item, not on the desktop, not integers) is skipped, and nothing is stored
//   while the desktop arranges its icons automatically. No output; a desktop that did not take the
//   positions fails with its reason.
// - arrangementQuery: "not arranged", or "arranged by name" when the desktop that draws the icons
//   keeps them arranged itself.
// - firstIconPosition, firstIconPath, iconCount: the first desktop icon's position ("x, y") and
//   path, and the number of desktop items.
// Any other text fails with a message on standard error and a non-zero status, as do the desktop
// queries when there is no usable desktop folder (one that resolves to the home folder or "/" is
// none).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvel::FinderScripts {

inline constexpr const char* trashScript =
    "on run argv\n"
    "    set out to \"\"\n"
    "    tell application \"Finder\"\n"
    "        repeat with p in argv\n"
    "            try\n"
    "                set t to delete item (POSIX file (p as text) as alias)\n"
    "                set out to out & (p as text) & tab & POSIX path of (t as alias) & linefeed\n"
    "            on error e\n"
    "                set out to out & (p as text) & tab & linefeed\n"
    "            end try\n"
    "        end repeat\n"
    "    end tell\n"
    "    return out\n"
    "end run";

inline constexpr const char* moveBackScript =
    "on run argv\n"
    "    tell application \"Finder\"\n"
    "        repeat with i from 1 to (count of argv) by 3\n"
    "            set src to item i of argv\n"
    "            set destFolder to item (i + 1) of argv\n"
    "            set wanted to item (i + 2) of argv\n"
    "            try\n"
    "                set m to move item (POSIX file src as alias) to folder (POSIX file destFolder as alias)\n"
    "                if name of m is not wanted then set name of m to wanted\n"
    "            end try\n"
    "        end repeat\n"
    "    end tell\n"
    "end run";

inline constexpr const char* positionScript =
    "on run argv\n"
    "    tell application \"Finder\"\n"
    "        repeat with i from 1 to (count of argv) by 3\n"
    "            try\n"
    "                set desktop position of item (POSIX file (item i of argv) as alias) to {(item (i + 1) of "
    "argv) as integer, (item (i + 2) of argv) as integer}\n"
    "            end try\n"
    "        end repeat\n"
    "    end tell\n"
    "end run";

inline constexpr const char* arrangementQuery =
    "tell application \"Finder\" to get arrangement of icon view options of window of desktop as text";

inline constexpr const char* firstIconPosition =
    "tell application \"Finder\" to get desktop position of item 1 of desktop";
inline constexpr const char* firstIconPath =
    "tell application \"Finder\" to get POSIX path of (item 1 of desktop as alias)";
inline constexpr const char* iconCount = "tell application \"Finder\" to count items of desktop";

// The batch sizes in which the file operations send items.
inline constexpr std::size_t trashBatch = 80;
inline constexpr std::size_t moveBatch = 60;
inline constexpr std::size_t positionBatch = 60;

struct Answer {
    std::string out;
    std::string err;
    int status = 0;
};

// The tool's side: runs one script text with its arguments against the Linux desktop.
Answer run(const std::string& script, const std::vector<std::string>& args);

// The part of run() that moves items (the trash and move-back scripts), which needs none of the
// desktop's icon stores; none for any other text.
std::optional<Answer> runMoves(const std::string& script, const std::vector<std::string>& args);

// Whether something is at the path itself (a link as the link).
bool itemExists(const std::filesystem::path& p);
// "/a/b/" names the same item as "/a/b": a folder's path may come back with its final slash.
std::filesystem::path withoutFinalSlash(std::filesystem::path p);

} // namespace korvel::FinderScripts
