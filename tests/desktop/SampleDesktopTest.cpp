/*
 * Pins down the made-up desktop that DesktopReader::sample builds from nothing but a screen size,
 * and the pictures drawn for it. Some tests compare single entries with worked positions or check
 * which fields stay empty; others demand that two builds agree and that a SHA-256 over the whole
 * content equals a recorded value. The digest catches changes too small for the position tests,
 * which allow 0.01. Tests address entries by index, so they also fix the order of the list.
 */
#include "Korvel/desktop/DesktopReader.h"
#include "Korvel/platform/SampleThumbnail.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>

namespace korvel {
namespace {

// One worked example: a screen size, the index of an entry and the centre expected for it there.
struct Place {
    double width, height;
    int row;
    float x, y;
};

class SamplePositions : public ::testing::TestWithParam<Place> {};

TEST_P(SamplePositions, MatchTheWorkedExamples)
{
    const Place& p = GetParam();
    auto entries = DesktopReader::sample(p.width, p.height);
    // This has to stop the test on a short list, since the index below goes up to 41.
    ASSERT_EQ(entries.size(), 42u);
    EXPECT_NEAR(entries[p.row].center.x, p.x, 0.01f) << "row " << p.row;
    EXPECT_NEAR(entries[p.row].center.y, p.y, 0.01f) << "row " << p.row;
}

// The whole-number cases lie on a grid that starts 60 from the right edge: 1440 gives 1380 and 800
// gives 740. Its columns are 108 apart (1380, 1272) and its rows 104 (90, 194, 298). The cases
// with fractions lie off that grid.
INSTANTIATE_TEST_SUITE_P(Screens, SamplePositions,
                         ::testing::Values(Place { 1440, 900, 0, 1380, 90 }, Place { 1440, 900, 5, 1380, 194 },
                                           Place { 1440, 900, 30, 1272, 90 }, Place { 1440, 900, 40, 1272, 298 },
                                           Place { 1440, 900, 1, 796.02f, 509.28f },
                                           Place { 1440, 900, 4, 745.03f, 280.48f },
                                           Place { 1440, 900, 41, 745.82f, 438.00f },
                                           Place { 800, 600, 0, 740, 90 }, Place { 800, 600, 1, 463.22f, 383.28f },
                                           Place { 800, 600, 2, 98.87f, 179.79f },
                                           Place { 800, 600, 4, 411.68f, 176.10f }));

TEST(SampleDesktop, NarrowScreenPutsEveryItemAtTheUpperBound)
{
    // A width of 100 less the margin of 60 leaves 40, and every entry is held to exactly that x.
    for (const auto& e : DesktopReader::sample(100, 900))
        EXPECT_EQ(e.center.x, 40.0f) << e.name;
}

TEST(SampleDesktop, RecordsCarryNoFileNoClassificationNoProtection)
{
    auto entries = DesktopReader::sample(1600, 900);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        EXPECT_FALSE(e.url) << i;
        EXPECT_FALSE(e.ficha) << i;
        EXPECT_FALSE(e.protectedReason) << i;
        EXPECT_FALSE(e.modified) << i;
        EXPECT_FALSE(e.missing) << i;
        EXPECT_FALSE(e.diskImage) << i;
        EXPECT_FALSE(e.iCloud) << i;
        // Fifteen entries carry a picture: six, then seven, then the last two.
        bool picture = (i >= 2 && i <= 7) || (i >= 25 && i <= 31) || i == 40 || i == 41;
        // Stopping here on a mismatch keeps the size checks below from reading a picture that is
        // not there.
        ASSERT_EQ(e.image.has_value(), picture) << i;
        if (picture) {
            EXPECT_EQ(e.image->width(), 256) << i;
            EXPECT_EQ(e.image->height(), i <= 7 ? 170 : 200) << i;
        }
    }
    // This size does not fit in 32 bits, so it also guards the width of the field.
    EXPECT_EQ(entries[11].bytes, 6300000000);
    EXPECT_EQ(entries[22].kind, Kind::folder);
    EXPECT_EQ(entries[41].name, "mood-board.png");
}

TEST(SampleDesktop, TwoBuildsAreIdenticalPicturesIncluded)
{
    auto a = DesktopReader::sample(1440, 900);
    // If the first build left any state behind, such as a running random generator, this second
    // one would differ.
    auto b = DesktopReader::sample(1440, 900);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].center, b[i].center) << i;
        EXPECT_EQ(a[i].image.has_value(), b[i].image.has_value());
        if (a[i].image) {
            EXPECT_TRUE(*a[i].image == *b[i].image) << i;
        }
    }
}

// A digest of everything the sample desktop holds: names, sizes, kinds, the exact bits of every
// centre and every thumbnail pixel.
std::string sampleDigest(double w, double h)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    for (const auto& e : DesktopReader::sample(w, h)) {
        // The extra byte is the string's closing zero. It marks where the name ends, so bytes
        // cannot move between a name and the data after it unnoticed.
        EVP_DigestUpdate(ctx, e.name.data(), e.name.size() + 1);
        std::uint32_t bits[2];
        // Copying the raw bits makes even the last bit of rounding count. The bytes are hashed in
        // memory order, so the result also depends on the machine's byte order.
        std::memcpy(&bits[0], &e.center.x, 4);
        std::memcpy(&bits[1], &e.center.y, 4);
        EVP_DigestUpdate(ctx, bits, sizeof bits);
        EVP_DigestUpdate(ctx, &e.bytes, sizeof e.bytes);
        int kind = e.kind.rawValue();
        EVP_DigestUpdate(ctx, &kind, sizeof kind);
        // Rows are hashed one at a time at four bytes a pixel, which leaves out any padding
        // between them. An entry without a picture adds nothing.
        if (e.image)
            for (int y = 0; y < e.image->height(); ++y)
                EVP_DigestUpdate(ctx, e.image->row(y), static_cast<std::size_t>(e.image->width()) * 4);
    }
    unsigned char digest[32];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx, digest, &n);
    EVP_MD_CTX_free(ctx);
    std::string hex;
    for (unsigned i = 0; i < n; ++i) {
        static const char d[] = "0123456789abcdef";
        // The high half of the byte comes first, so 0xc0 becomes "c0" and the 32 bytes give 64
        // digits.
        hex += d[digest[i] >> 4];
        hex += d[digest[i] & 15];
    }
    return hex;
}

TEST(SampleDesktop, EveryBuildGivesTheSameBytes)
{
    // Recorded from a build of this code; a change here means the sample desktop changed for every
    // user and every film made from it.
    EXPECT_EQ(sampleDigest(1440, 900), "c078faff5f5bd11ccda51e5b04f886abcd0f071804d3035fde91252690cf574b");
}

TEST(SampleThumbnail, PicturesDifferBySeedAndAreOpaque)
{
    Bitmap photo = SpriteFactory::sampleThumbnail(25, false);
    Bitmap other = SpriteFactory::sampleThumbnail(26, false);
    Bitmap window = SpriteFactory::sampleThumbnail(2, true);
    EXPECT_FALSE(photo == other);
    for (int y = 0; y < photo.height(); y += 37)
        for (int x = 0; x < photo.width(); x += 41)
            EXPECT_EQ(photo.pixel(x, y).a, 255) << x << "," << y;
    // The window's body is near white (gray 0.98) just inside its left edge, below the title bar.
    BGRA body = window.pixel(20, 170 - 60);
    // Gray 0.98 is about 249.9 out of 255, so 248 leaves a little room for rounding.
    EXPECT_GE(body.r, 248);
    EXPECT_EQ(body.r, body.g);
    EXPECT_EQ(body.g, body.b);
}

} // namespace
} // namespace korvel
