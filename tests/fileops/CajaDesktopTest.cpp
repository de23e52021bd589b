// The icons that caja draws on a desktop of the test's own (its own Xvfb, D-Bus session and metadata
// daemon, a temporary home) move on screen: `plumeta --alinea` lines them up, the positions read back
// from caja's metadata are the aligned ones, setting the old positions again (the undo of a tidy)
// puts them back, and the self test's position check leaves the icon where it was. Screenshots of
// each step are kept in the build folder (caja-desktop-*.png) for a person to look at.

#include "Korvel/core/Process.h"
#include "Korvel/platform/DesktopShell.h"
#include "Korvel/platform/LayoutStore.h"
#include "fileops/support/FileOpsSandbox.h"
#include "fixtures/DesktopSession.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace korvel::testing;

const std::string kQuotes = "it's \"odd\".txt";
const std::string kLatin1 = std::string("raro-\xFF.txt");

// Centres of the desktop's items as the desktop query gives them from caja's metadata. (This test
// does not link the X11 layer; the programs it runs find caja by themselves.)
std::map<std::string, LayoutPoint> shownPositions()
{
    std::map<std::string, LayoutPoint> out;
    auto setup = DesktopShell::currentSetup();
    if (!setup)
        return out;
    setup->desktop = IconDesktop::caja;
    ShellAnswer a = DesktopShell::run(DesktopShell::desktopQuery, *setup);
    if (!a.value)
        return out;
    const ShellValue& names = a.value->item(1);
    const ShellValue& points = a.value->item(3);
    for (std::size_t i = 1; i <= names.count(); ++i)
        out[names.item(i).text] = LayoutPoint {static_cast<std::int32_t>(points.item(i).item(1).number),
                                               static_cast<std::int32_t>(points.item(i).item(2).number)};
    return out;
}

std::string cajaPosition(const fs::path& item)
{
    ProcessResult r = runProcess("gio", {"info", "-a", "metadata::caja-icon-position", item.string()});
    const std::string marker = "metadata::caja-icon-position: ";
    auto at = r.out.find(marker);
    return at == std::string::npos ? std::string() : r.out.substr(at + marker.size(), r.out.find('\n', at) - at - marker.size());
}

// Whether an icon is drawn with its centre at p: its 40-pixel square varies like an icon, not like
// the smooth background.
bool iconAt(const fs::path& shot, LayoutPoint p)
{
    auto v = DesktopSession::variation(shot, p.x - 20, p.y - 20, 40);
    return v && *v > 0.08;
}

fs::path shotPath(const std::string& step)
{
    return fs::path(PLUMETA_BINARY_DIR) / ("caja-desktop-" + step + ".png");
}

// Takes screenshots until an icon is drawn at every point (the file manager redraws in its own
// time, later on a busy machine), at most 20 s; the last one stays at the step's path.
bool drawnAt(const DesktopSession& session, const std::string& step, const std::vector<LayoutPoint>& points)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!session.screenshot(shotPath(step)))
            return false;
        if (std::all_of(points.begin(), points.end(), [&](LayoutPoint p) { return iconAt(shotPath(step), p); }))
            return true;
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

std::vector<LayoutPoint> pointsOf(const std::map<std::string, LayoutPoint>& positions)
{
    std::vector<LayoutPoint> out;
    for (const auto& [name, at] : positions)
        out.push_back(at);
    return out;
}

TEST(CajaDesktop, AlineaMovesTheIconsOnScreenAndTheTidyUndoPutsThemBack)
{
    std::string why;
    if (!DesktopSession::available({"caja", "xwd", "convert"}, why))
        GTEST_SKIP() << why;
    FileOpsSandbox box;
    DesktopSession session(DesktopSession::bus | DesktopSession::x);
    ASSERT_TRUE(session.ok());
    fs::create_directory(box.desktop() / "carpeta");
    for (const auto& n : {std::string("notas.txt"), std::string("informe.pdf"), std::string("b.txt"), kQuotes, kLatin1})
        std::ofstream(box.desktop() / n) << "x";
    ASSERT_TRUE(session.startCaja(box.desktop())) << "caja did not lay out the desktop";

    const auto before = shownPositions();
    ASSERT_EQ(before.size(), 6u);
    EXPECT_TRUE(drawnAt(session, "1-before", pointsOf(before))) << "the icons are not drawn where caja's metadata says";

    ProcessResult run = runProcess(built("plumeta"), {"--alinea"});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "6 iconos alineados\n") << run.err;

    // The order of the alignment (folders, then by extension, then by name) down the right edge:
    // the first column's centre 72 points in from the edge, rows 104 apart from 54 down.
    const std::vector<std::string> order {"carpeta", "informe.pdf", "b.txt", kQuotes, "notas.txt", kLatin1};
    const auto aligned = shownPositions();
    std::vector<LayoutPoint> grid;
    for (std::size_t i = 0; i < order.size(); ++i)
        grid.push_back(LayoutPoint {1528, static_cast<std::int32_t>(54 + 104 * i)});
    EXPECT_TRUE(drawnAt(session, "2-aligned", grid)) << "the icons did not move on screen";
    for (std::size_t i = 0; i < order.size(); ++i) {
        const LayoutPoint expected {1528, static_cast<std::int32_t>(54 + 104 * i)};
        EXPECT_EQ(aligned.at(order[i]), expected) << order[i];
        EXPECT_EQ(cajaPosition(box.desktop() / order[i]), fmt::format("{},{}", expected.x - 24, expected.y - 24)) << order[i];
        EXPECT_TRUE(iconAt(shotPath("2-aligned"), expected)) << order[i] << " did not move on screen";
        if (before.at(order[i]).x < 1400)
            EXPECT_FALSE(iconAt(shotPath("2-aligned"), before.at(order[i]))) << order[i] << " is still drawn where it was";
    }
    EXPECT_TRUE(fs::exists(box.desktop() / kLatin1)) << "every item keeps its name";

    // The undo of a tidy: the old positions, set again.
    std::vector<FileOps::IconPosition> originals;
    for (const auto& [name, at] : before)
        originals.emplace_back(box.desktop() / name, Vec2 {static_cast<float>(at.x), static_cast<float>(at.y)});
    EXPECT_EQ(setPositionsNow(originals), std::nullopt);
    EXPECT_EQ(shownPositions(), before);
    EXPECT_TRUE(drawnAt(session, "3-undone", pointsOf(before))) << "the icons did not come back on screen";
    for (const auto& p : grid)
        EXPECT_FALSE(iconAt(shotPath("3-undone"), p)) << "an icon is still drawn in the aligned column";

    // The self test's position check on this desktop sets the first icon where it is.
    const std::string first = cajaPosition(box.desktop() / "b.txt");
    ProcessResult self = runProcess(built("plumeta"), {"--fileops-test", (box.home.home() / "scratch").string()});
    EXPECT_NE(self.out.find("PASS position script runs and leaves the icon where it was\n"), std::string::npos) << self.out;
    EXPECT_EQ(shownPositions(), before) << "the check leaves every icon where it was";
    EXPECT_EQ(cajaPosition(box.desktop() / "b.txt"), first);
}

} // namespace
} // namespace korvel
