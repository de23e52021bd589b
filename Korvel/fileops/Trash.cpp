/*
 * Moves targets to the Trash or deletes them on a pool task, then posts one Outcome to the main
 * queue. In trash, the gate and the routing tests sort targets into failures, an in-process list
 * and a shell list. The in-process list is worked first; the shell list follows in batches, whose
 * output is gathered into a map from old path to Trash path. A shell move is judged by whether the
 * item left its place, not by what the script said. deleteItems uses the same gate but needs no
 * routing.
 */
#include "Korvel/fileops/Trash.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/Result.h"
#include "Korvel/core/Text.h"
#include "Korvel/fileops/HistoryLog.h"
#include "Korvel/platform/DiskImageReport.h"
#include "Korvel/fileops/Refusal.h"
#include "Korvel/fileops/Runners.h"
#include "Korvel/platform/CloudFiles.h"
#include "Korvel/platform/FinderScripts.h"
#include "Korvel/platform/Trash.h"

#include <sys/stat.h>

#include <map>

namespace korvel::FileOps {

namespace fs = std::filesystem;

namespace {

// The trash script's output: "path<TAB>place" lines; an empty place means the item stayed.
void readTrashOutput(const std::string& output, std::map<std::string, std::string>& places)
{
    std::size_t start = 0;
    // The bound includes size() so that a last line without a line feed ends the loop cleanly: for
    // "a<TAB>b", end is 3 and start becomes 4. Empty output, or output that ends in a line feed,
    // yields one empty line, which is skipped.
    while (start <= output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string_view line(output.data() + start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        auto tab = line.find('\t');
        // Exactly one tab is required, because with more of them the border between path and place
        // would be a guess.
        if (tab == std::string_view::npos || line.find('\t', tab + 1) != std::string_view::npos)
            continue;
        std::string_view place = line.substr(tab + 1);
        if (!place.empty())
            places[std::string(line.substr(0, tab))] = std::string(place);
    }
}

} // namespace

bool isCloudOnly(const fs::path& item)
{
    if (cloudfiles::isDataless(item))
        return true;
    auto values = cloudfiles::values(item);
    // Values that cannot be read count as a local item, which leaves it to the shell.
    if (!values || !values->ubiquitous)
        return false;
    // A cloud folder, or a cloud item whose download state is unknown, is treated as cloud-only
    // and so takes the in-process way.
    if (values->isDirectory || !values->downloading)
        return true;
    return *values->downloading != cloudfiles::Downloading::current;
}

// Guards more than the item itself: osascript drops the whole output when it is not valid UTF-8,
// so one such path could cost its entire batch the undo records.
bool passesThroughShellOutput(const fs::path& item)
{
    const std::string& s = item.native();
    return s.find('\t') == std::string::npos && s.find('\n') == std::string::npos && text::isValidUtf8(s);
}

void trash(std::vector<Target> targets, fs::path root, OutcomeDone done)
{
    dispatch::global([targets = std::move(targets), root = std::move(root), done = std::move(done)] {
        Outcome out;
        const std::vector<DiskImage> mounted = DiskImageReport::mounted();
        // Both lists point into targets, which the task owns and leaves unchanged, so the pointers
        // hold until it ends.
        std::vector<const Target*> inProcess;
        std::vector<const Target*> viaShell;
        for (const Target& t : targets) {
            if (auto why = refusal(t, root, mounted))
                out.failed.push_back({t.index, *why});
            else if (isCloudOnly(t.url) || !passesThroughShellOutput(t.url))
                inProcess.push_back(&t);
            else
                viaShell.push_back(&t);
        }

        // Records a process killed half-way left empty would stop Trash listers; once per call.
        (void)Trash::removeAbandonedRecords(root);
        Trash::Batch batch;
        for (const Target* t : inProcess) {
            auto moved = batch.moveToTrash(t->url);
            if (moved.ok()) {
                out.done.push_back(t->index);
                // The false marks a move made without the shell, so undoTrash first tries to
                // reverse it in process.
                out.trashed.push_back({t->url, moved.value(), t->position, false});
            } else {
                out.failed.push_back({t->index, moved.error().message()});
            }
        }

        std::optional<std::string> lastError;
        std::map<std::string, std::string> places;
        std::vector<std::vector<std::string>> batches;
        // With 80 items to a batch, 170 items give the ranges 0 to 80, 80 to 160 and 160 to 170.
        for (std::size_t from = 0; from < viaShell.size(); from += FinderScripts::trashBatch) {
            const std::size_t to = std::min(viaShell.size(), from + FinderScripts::trashBatch);
            std::vector<std::string> args;
            for (std::size_t i = from; i < to; ++i)
                args.push_back(viaShell[i]->url.string());
            batches.push_back(std::move(args));
        }
        // The batches hold different items: a few run at once, their answers read in batch order.
        for (const ScriptAnswer& answer : osascriptRuns(FinderScripts::trashScript, std::move(batches))) {
            // One text serves the whole call: the error of the last failing batch explains each
            // item still in place, whichever batch held it.
            if (answer.error)
                lastError = answer.error;
            readTrashOutput(answer.output, places);
        }
        for (const Target* t : viaShell) {
            // A batch that ended in an error may still have moved some of its items, and those
            // count as done.
            if (entryExists(t->url)) {
                out.failed.push_back({t->index, lastError.value_or(reason::desktopCouldNotMove)});
                continue;
            }
            out.done.push_back(t->index);
            if (auto it = places.find(t->url.string()); it != places.end())
                out.trashed.push_back({t->url, fs::path(it->second), t->position, true});
        }

        // Logged first, because the next line moves out away.
        log("trash", out, targets);
        dispatch::main([done, out = std::move(out)] { done(out); });
    });
}

void deleteItems(std::vector<Target> targets, fs::path root, OutcomeDone done)
{
    dispatch::global([targets = std::move(targets), root = std::move(root), done = std::move(done)] {
        Outcome out;
        const std::vector<DiskImage> mounted = DiskImageReport::mounted();
        for (const Target& t : targets) {
            if (auto why = refusal(t, root, mounted)) {
                out.failed.push_back({t.index, *why});
                continue;
            }
            // remove_all removes a link itself and never follows links inside a folder.
            std::error_code ec;
            fs::remove_all(t.url, ec);
            // A folder whose removal fails part-way is reported as failed, though some of its
            // content may already be gone.
            if (ec)
                out.failed.push_back({t.index, errnoText(ec.value())});
            else
                out.done.push_back(t.index);
        }
        log("delete", out, targets);
        dispatch::main([done, out = std::move(out)] { done(out); });
    });
}

} // namespace korvel::FileOps
