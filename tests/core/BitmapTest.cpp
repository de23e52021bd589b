/*
 * Checks the pixel layout of Bitmap, its equality and the sharing of its bytes between copies. The
 * small image is built with a chosen stride, so the same pixels can be stored with and without row
 * padding.
 */
#include "Korvel/core/Bitmap.h"

#include <gtest/gtest.h>

using korvel::BGRA;
using korvel::Bitmap;

namespace {

// A 2 × 2 image with distinct pixels, rows `stride` bytes apart, padding filled with `pad`.
Bitmap twoByTwo(int stride, std::uint8_t pad)
{
    // The stride must be at least 8, two pixels of 4 bytes. With stride 12 the buffer has 24
    // bytes, row 1 starts at byte 12 and pixel (1, 1) at 12 + 4 = 16.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * 2, pad);
    const std::uint8_t px[4][4] = {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 128}, {0, 0, 0, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
                bytes[static_cast<std::size_t>(y * stride + x * 4 + c)] = px[y * 2 + x][c];
    return Bitmap(2, 2, std::move(bytes), stride);
}

} // namespace

TEST(Bitmap, PixelsAreBGRATopRowFirst)
{
    Bitmap b = twoByTwo(8, 0);
    EXPECT_EQ(b.width(), 2);
    EXPECT_EQ(b.height(), 2);
    EXPECT_EQ(b.bytesPerRow(), 8);
    EXPECT_EQ(b.pixel(0, 0), (BGRA{1, 2, 3, 255}));
    EXPECT_EQ(b.pixel(1, 0), (BGRA{4, 5, 6, 255}));
    EXPECT_EQ(b.pixel(0, 1), (BGRA{7, 8, 9, 128}));
    EXPECT_EQ(b.pixel(1, 1), (BGRA{0, 0, 0, 0}));
}

TEST(Bitmap, EqualityIsByContentNotPaddingOrStorage)
{
    Bitmap tight = twoByTwo(8, 0);
    Bitmap padded = twoByTwo(12, 0xEE);
    EXPECT_EQ(tight, padded);
    EXPECT_EQ(tight, twoByTwo(8, 0));

    std::vector<std::uint8_t> other(tight.bytes()->begin(), tight.bytes()->end());
    // Byte 7 is x 1 * 4 + channel 3 in row 0; one differing byte is enough to make the images
    // unequal.
    other[7] = 254; // alpha of the second pixel
    EXPECT_NE(tight, Bitmap(2, 2, other));
    EXPECT_NE(tight, Bitmap::filled(2, 1, {}));
    EXPECT_NE(tight, Bitmap());
    EXPECT_EQ(Bitmap(), Bitmap());
}

TEST(Bitmap, CopiesShareTheImmutableBytes)
{
    Bitmap a = Bitmap::filled(64, 32, {10, 20, 30, 40});
    Bitmap b = a;
    // Compares the pointers, not the content: a copy must not duplicate the buffer.
    EXPECT_EQ(a.bytes().get(), b.bytes().get());
    EXPECT_EQ(b.pixel(63, 31), (BGRA{10, 20, 30, 40}));
    EXPECT_FALSE(a.isEmpty());
    EXPECT_TRUE(Bitmap().isEmpty());
}
