// Sprites: the wrap rules with a measurer of fixed widths, the order and progress of a build, a
// thumbnail request that never answers, the average colour, labels and the drawn fallback icons.

#include "support/StageSupport.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/platform/IconTheme.h"
#include "Korvel/stage/SpriteFactory.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

using namespace korvel;
using namespace korvel::stagetest;
using namespace std::chrono_literals;

namespace {

// Every character 10 points wide, "W" 200: 118 points hold eleven ordinary characters.
float fixedWidths(const std::string& s)
{
    float w = 0;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte of a UTF-8 sequence gives its length, so "ó" with two bytes and "…" with
        // three each count as one character of 10 points. Stepping by bytes would make accented
        // names too wide.
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        w += s.compare(i, 1, "W") == 0 ? 200.0f : 10.0f;
        i += len;
    }
    return w;
}

struct WrapCase {
    const char* name;
    const char* text;
    std::vector<std::string> lines;
};

// The limit is 118 points, eleven characters. In the hyphen case the first eleven are
// "report-2024", so the line breaks after the hyphen; the 27 characters left are cut to five, the
// ellipsis and five, eleven again. In "abcdefghijkWW" the rest measures 400 points, and nothing of
// it fits beside the ellipsis. A break at a space drops the space, but a text that fits keeps its
// blanks.
const WrapCase wrapCases[] = {
    { "FitsUntouched", " short.txt ", { " short.txt " } },
    { "NoSeparatorCutsAfterTheLastFittingCharacter", "abcdefghijklmnop", { "abcdefghijk", "lmnop" } },
    { "BreaksAfterTheLastSpace", "hello world again", { "hello", "world again" } },
    { "SeparatorInTheFirstThirdIsIgnored", "a_bcdefghijklmnopq", { "a_bcdefghij", "klmnopq" } },
    { "HyphenStaysOnTheFirstLine", "report-2024-final-version-copy.pdf", { "report-", "2024-…y.pdf" } },
    { "ShortRestThatDoesNotFitIsAnEllipsis", "abcdefghijkWW", { "abcdefghijk", "…" } },
    { "AccentedLettersCountAsOne", "canción número dos.mp3", { "canción", "número dos.mp3" } },
};

class Wrapping : public testing::TestWithParam<WrapCase> {};

TEST_P(Wrapping, Lines)
{
    std::vector<std::string> got = SpriteFactory::wrap(GetParam().text, 118, fixedWidths);
    // "número dos.mp3" is 14 characters: too long, so it keeps its start and end around "…".
    if (std::string(GetParam().name) == "AccentedLettersCountAsOne") {
        // Five characters, the ellipsis and five more: eleven, or 110 points.
        EXPECT_EQ(got, (std::vector<std::string> { "canción", "númer…s.mp3" }));
        return;
    }
    EXPECT_EQ(got, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, Wrapping, testing::ValuesIn(wrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

class Sprites : public testing::Test {
protected:
    void SetUp() override
    {
        ensureGui();
        dir = std::filesystem::temp_directory_path() / ("plumeta-sprites-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        // The search roots are a static setting that outlives the test, so the roots set by the
        // test of the fallback icons must not reach the next one.
        IconTheme::setSearchRoots({});
    }
    // Entries "file 0.dat", "file 1.dat" and so on, each with a real file behind it. The thumbnail
    // stub further down reads the number back from the sixth character on, so the form of the name
    // matters.
    std::vector<DesktopEntry> files(int n)
    {
        std::vector<DesktopEntry> es;
        for (int i = 0; i < n; ++i) {
            DesktopEntry e;
            e.name = "file " + std::to_string(i) + ".dat";
            e.url = dir / e.name;
            std::ofstream(*e.url) << i;
            es.push_back(e);
        }
        return es;
    }
    std::filesystem::path dir;
};

TEST_F(Sprites, BuildKeepsEntryOrderAndCountsProgressWithSixInFlight)
{
    const int n = 14;
    // Atomic because the stub's threads lower outstanding while new requests raise it; most keeps
    // the highest number seen at once.
    std::atomic<int> outstanding { 0 }, most { 0 };
    SpriteFactory::BuildOptions opts;
    opts.thumbnails = [&](const std::filesystem::path& p, SpriteFactory::ThumbnailAnswer answer) {
        int now = ++outstanding;
        int m = most.load();
        // Raises most to now unless it is already as high. A failed exchange loads the current
        // value into m, so the loop ends as soon as another thread has stored an equal or larger
        // one.
        while (now > m && !most.compare_exchange_weak(m, now)) {}
        int i = std::stoi(p.filename().string().substr(5));
        // Later items answer sooner, so the work finishes out of order.
        std::thread([&, i, answer] {
            // Item 0 waits 14 × 3 = 42 ms and item 13 only 3 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds((n - i) * 3));
            // Lowered before answering, because an answer can let the next request start; the
            // other way round, that request would be counted on top of this one and most could
            // pass the limit.
            --outstanding;
            answer(Bitmap::filled(64, 64, solidColour(i)));
        }).detach();
    };
    std::vector<int> progress;
    std::optional<std::vector<SpriteFactory::Sprite>> result;
    SpriteFactory::build(files(n), [&](int c) { progress.push_back(c); },
                         [&](std::vector<SpriteFactory::Sprite> s) { result = std::move(s); }, opts);
    // The callbacks write to plain locals without a lock, which relies on their running on this
    // thread while it serves the main queue here.
    ASSERT_TRUE(dispatch::runMainUntil([&] { return result.has_value(); }, 10ms, 20s));
    ASSERT_EQ(result->size(), std::size_t(n));
    for (int i = 0; i < n; ++i) {
        // Each stub picture has the colour of its number, so the centre pixel tells which entry's
        // picture ended up in this place.
        BGRA centre = (*result)[std::size_t(i)].icon.pixel(64, 64);
        EXPECT_EQ(centre, solidColour(i)) << "sprite " << i;
        EXPECT_EQ((*result)[std::size_t(i)].label.width(), 248);
    }
    std::vector<int> want(n);
    for (int i = 0; i < n; ++i)
        want[std::size_t(i)] = i + 1;
    EXPECT_EQ(progress, want); // every count once, all before the completion
    EXPECT_LE(most.load(), SpriteFactory::maxInFlight);
}

TEST_F(Sprites, AThumbnailThatNeverAnswersFallsBackToTheIcon)
{
    SpriteFactory::BuildOptions opts;
    // The answers are stored but not called, which is how a service that never replies looks to
    // the build.
    std::vector<SpriteFactory::ThumbnailAnswer> kept;
    opts.thumbnails = [&](const std::filesystem::path&, SpriteFactory::ThumbnailAnswer a) { kept.push_back(a); };
    // Shortened so that the build gives up well within the 10 seconds waited below.
    opts.thumbnailTimeout = 150ms;
    auto entries = files(2);
    std::optional<std::vector<SpriteFactory::Sprite>> result;
    SpriteFactory::build(entries, nullptr, [&](std::vector<SpriteFactory::Sprite> s) { result = std::move(s); }, opts);
    ASSERT_TRUE(dispatch::runMainUntil([&] { return result.has_value(); }, 10ms, 10s));
    // The expected icon is what make gives without a thumbnail, so the test holds whatever icon
    // theme is installed.
    EXPECT_EQ((*result)[0].icon, SpriteFactory::make(entries[0], std::nullopt).icon);
    // A late answer changes nothing and is not a second completion.
    for (auto& a : kept)
        a(Bitmap::filled(64, 64, { 0, 0, 255, 255 }));
    // Gives anything the late answers might have queued the time to run before the icon is
    // compared again.
    dispatch::runMainFor(50ms);
    EXPECT_EQ((*result)[1].icon, SpriteFactory::make(entries[1], std::nullopt).icon);
}

// An empty build must still call its completion, or a caller waiting for the sprites would wait
// for ever.
TEST_F(Sprites, NoEntriesCompleteEmptyWithoutProgress)
{
    int progressCalls = 0;
    std::optional<std::vector<SpriteFactory::Sprite>> result;
    SpriteFactory::build({}, [&](int) { ++progressCalls; }, [&](std::vector<SpriteFactory::Sprite> s) { result = std::move(s); });
    ASSERT_TRUE(dispatch::runMainUntil([&] { return result.has_value(); }, 10ms, 5s));
    EXPECT_TRUE(result->empty());
    EXPECT_EQ(progressCalls, 0);
}

TEST_F(Sprites, SamplePictureIsFramedEvenWithAThumbnail)
{
    DesktopEntry e;
    e.name = "IMG_0001.jpeg";
    e.kind = Kind::image;
    e.image = Bitmap::filled(256, 200, { 0, 0, 200, 255 });
    // The entry's own picture is red and the thumbnail green, so the centre pixel shows which one
    // was used.
    SpriteFactory::Sprite s = SpriteFactory::make(e, Bitmap::filled(64, 64, { 0, 200, 0, 255 }));
    EXPECT_EQ(s.icon.width(), 128);
    EXPECT_EQ(s.icon.pixel(64, 64), (BGRA { 0, 0, 200, 255 }));  // the picture
    EXPECT_EQ(s.icon.pixel(4, 64), (BGRA { 255, 255, 255, 255 })); // the white frame (5 − 3 + …)
    // x is red and z is blue. The white frame adds the same to both, so red stays well ahead only
    // if the picture itself was counted.
    EXPECT_GT(s.average.x, 3 * s.average.z);                       // a red picture in a white frame
}

TEST_F(Sprites, ThumbnailIsScaledIntoTheSquareWithoutFrame)
{
    auto es = files(1);
    // 200 × 100 shrinks by 0.64 to 128 × 64, which leaves 32 clear rows above and below; row 10 is
    // among them and row 64 is in the picture.
    SpriteFactory::Sprite s = SpriteFactory::make(es[0], Bitmap::filled(200, 100, { 10, 20, 30, 255 }));
    EXPECT_EQ(s.icon.pixel(64, 64), (BGRA { 10, 20, 30, 255 }));
    EXPECT_EQ(s.icon.pixel(64, 10).a, 0); // 128 × 64, centred: the top rows stay clear
}

TEST_F(Sprites, FallbackIconsWithoutAnyTheme)
{
    // A directory that does not exist, so no theme can be found and every icon has to be drawn.
    IconTheme::setSearchRoots({ dir / "no-icons-here" });
    std::vector<Bitmap> seen;
    for (Kind::Value k : Kind::allCases) {
        DesktopEntry e;
        e.name = "thing";
        e.kind = k;
        Bitmap icon = SpriteFactory::make(e, std::nullopt).icon;
        EXPECT_EQ(icon, IconTheme::drawnIcon(k, 128));
        EXPECT_GT(icon.pixel(64, 90).a, 0) << "kind " << int(k);
        // Compared with all the earlier ones, so that no two kinds share a drawn icon.
        for (const Bitmap& other : seen)
            EXPECT_FALSE(icon == other) << "kind " << int(k);
        seen.push_back(icon);
    }
}

TEST_F(Sprites, ThemeIconsByTypeWhenTheThemeIsInstalled)
{
    if (!IconTheme::iconForType("inode/directory", 128))
        GTEST_SKIP() << "no icon theme with a folder icon on this machine";
    DesktopEntry folder;
    folder.name = "Proyectos";
    folder.kind = Kind::folder;
    EXPECT_EQ(SpriteFactory::make(folder, std::nullopt).icon, *IconTheme::iconForType("inode/directory", 128));
    EXPECT_FALSE(IconTheme::iconForName("report.pdf", Kind::document, 128) == IconTheme::drawnIcon(Kind::document, 128));
}

TEST(SpriteAverage, Table)
{
    // A fully transparent picture has no alpha to divide by; the answer must be black.
    EXPECT_EQ(SpriteFactory::average(Bitmap::filled(16, 16, { 0, 0, 0, 0 })), Vec3(0, 0, 0));
    Vec3 red = SpriteFactory::average(Bitmap::filled(16, 16, { 0, 0, 255, 255 }));
    EXPECT_NEAR(red.x, 1, 0.01f);
    EXPECT_NEAR(red.y, 0, 0.01f);
    // Premultiplied half-transparent red still averages to red.
    Vec3 half = SpriteFactory::average(Bitmap::filled(16, 16, { 0, 0, 128, 128 }));
    // Colour 128 divided by alpha 128 gives 1. Without undoing the premultiplication the result
    // would be about 0.5.
    EXPECT_NEAR(half.x, 1, 0.02f);
    // Half blue, half yellow: the mean of the two.
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool left = x < 4;
            // In BGRA order the left half is (255, 0, 0), blue, and the right half (0, 255, 255),
            // yellow.
            bytes.insert(bytes.end(), { std::uint8_t(left ? 255 : 0), std::uint8_t(left ? 0 : 255), std::uint8_t(left ? 0 : 255), 255 });
        }
    Vec3 mixed = SpriteFactory::average(Bitmap(8, 8, bytes));
    EXPECT_NEAR(mixed.x, 0.5f, 0.03f);
    EXPECT_NEAR(mixed.z, 0.5f, 0.03f);
}

TEST(SpriteLabel, LightAndDarkLabels)
{
    ensureGui();
    // Counts the pixels for which pred holds, each true adding 1. The checks ask for more than 20
    // rather than an exact number, which would depend on the font.
    auto count = [](const Bitmap& b, auto pred) {
        int n = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                n += pred(b.pixel(x, y));
        return n;
    };
    Bitmap light = SpriteFactory::label("notes.txt");
    EXPECT_EQ(light.width(), 248);
    EXPECT_EQ(light.height(), 68);
    EXPECT_GT(count(light, [](BGRA p) { return p.a > 200 && p.r > 200; }), 20);  // white text
    EXPECT_GT(count(light, [](BGRA p) { return p.a > 10 && p.r < 40; }), 20);    // its dark shadow
    // A one-line label sits on the upper line: nothing in the bottom 12 pixels.
    int low = 0;
    // Rows 56 to 67 of the 68, where a second line would leave its ink.
    for (int y = 56; y < 68; ++y)
        for (int x = 0; x < 248; ++x)
            low += light.pixel(x, y).a > 0;
    EXPECT_EQ(low, 0);

    SpriteFactory::darkLabels = true;
    Bitmap dark = SpriteFactory::label("notes.txt");
    // The flag is static and shared by all labels, so it is put back as soon as the dark label is
    // drawn; otherwise later labels would be dark too.
    SpriteFactory::darkLabels = false;
    EXPECT_EQ(count(dark, [](BGRA p) { return p.r > 120; }), 0);
    EXPECT_GT(count(dark, [](BGRA p) { return p.a > 200; }), 20);
}

// The lines' boxes stand 18 and 3 points above the label's bottom edge, so a line's baseline lies one
// descent higher and the descenders of the second line stay inside the picture.
TEST(SpriteLabel, LineBoxesStandOnTheirHeights)
{
    ensureGui();
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    // The expected rows are worked out from the descent of the font this machine really has, not
    // from fixed numbers.
    const double descent = QFontMetricsF(font).descent();
    // The last row from fromRow up to but not including toRow that has a nearly white, mostly
    // opaque pixel, or −1 if there is none. The thresholds leave out the dark shadow, which
    // reaches below the letters.
    auto lowestWhiteRow = [](const Bitmap& b, int fromRow, int toRow) {
        int lowest = -1;
        for (int y = fromRow; y < toRow; ++y)
            for (int x = 0; x < b.width(); ++x)
                if (b.pixel(x, y).a > 128 && b.pixel(x, y).r > 200)
                    lowest = y;
        return lowest;
    };
    // Capitals sit on the baseline: their lowest row is the baseline's, in pixels at two per point.
    Bitmap one = SpriteFactory::label("HHHH");
    // Measured from the top of a label 34 points high. With a descent of 3 points this is 2 × (34
    // − 18 − 3) = 26 pixels.
    const double baseline1 = 2 * (34 - 18 - descent);
    // The row's index plus 1 is its lower edge, which is where the baseline lies. Two pixels of
    // tolerance are one point.
    EXPECT_NEAR(lowestWhiteRow(one, 0, 68) + 1, baseline1, 2.0);

    // Too wide for one line, so it breaks at the space and puts capitals on both lines.
    Bitmap two = SpriteFactory::label("HHHHHHHHHH HHHHHHHHHH");
    const double baseline2 = 2 * (34 - 3 - descent);
    // The search starts at row 36 because the first line's box ends at 2 × (34 − 18) = 32, so its
    // letters cannot be taken for the second line's.
    EXPECT_NEAR(lowestWhiteRow(two, 36, 68) + 1, baseline2, 2.0);
}

} // namespace
