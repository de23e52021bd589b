/*
 * Supplies the ordered list of modes that start-up tries, and turns a self test's outcome into a
 * printed line plus a process status. Each row pairs a name with a function that inspects the
 * command line itself, so the table does no flag parsing. When several flags are given, position
 * in the list alone settles which mode wins.
 */
#include "Korvel/app/Modes.h"

#include "Korvel/app/AlignRun.h"
#include "Korvel/app/ArchiveCheckRun.h"
#include "Korvel/app/CloudCheckRun.h"
#include "Korvel/app/FileOpsCheckRun.h"
#include "Korvel/app/Listing.h"
#include "Korvel/app/OfflineModes.h"
#include "Korvel/app/PanelShotRun.h"
#include "Korvel/app/ReadTiming.h"

#include <cstdio>

namespace korvel::modes {

int verdict(bool passed)
{
    std::puts(passed ? "ALL PASSED" : "SOME FAILED");
    // Redirected output is usually block-buffered, so the flush gets the verdict out before the
    // process moves on to ending.
    std::fflush(stdout);
    return passed ? 0 : 1;
}

const std::vector<Row>& table()
{
    // Rows land with their modes, in this order: render (--dump/--video), --cat-test, --cat-sounds,
    // --cat-fight, --cat-drops, --cat-moods, --thanks-video, --export-art, --fileops-test,
    // --archive-test, --clasificaria/--respetaria, --alinea, --icloud-test, --read-test,
    // --panel-shot, then the interactive start.
    static const std::vector<Row> rows = {
        { "render", &OfflineModes::renderMode },
        { "cat-test", &OfflineModes::catTestMode },
        { "cat-sounds", &OfflineModes::catSoundsMode },
        { "cat-fight", &OfflineModes::catFightMode },
        { "cat-drops", &OfflineModes::catDropsMode },
        { "cat-moods", &OfflineModes::catMoodsMode },
        { "thanks-video", &OfflineModes::thanksVideoMode },
        { "export-art", &OfflineModes::exportArtMode },
        { "fileops-test", &FileOpsCheckRun::mode },
        { "archive-test", &ArchiveCheckRun::mode },
        { "clasificaria", &Listing::mode },
        { "alinea", &AlignRun::mode },
        { "icloud-test", &CloudCheckRun::mode },
        { "read-test", &ReadTiming::mode },
        { "panel-shot", &PanelShotRun::mode },
    };
    // The static vector is built on the first call, and every caller shares that one instance by
    // reference.
    return rows;
}

} // namespace korvel::modes
