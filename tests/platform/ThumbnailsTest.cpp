// Thumbnails from a cache folder laid out as file managers write it, and from picture files.

#include "Korvel/platform/Thumbnails.h"

#include <QCryptographicHash>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

using namespace korvel;

namespace {

// Gives each test a picture-less file and an empty cache/large folder, which tests fill through
// writeThumb() and hand to cached() explicitly. The process id in the folder name keeps test
// processes running side by side apart.
class ThumbnailCache : public testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("plumeta-thumbs-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "cache" / "large");
        // load() looks in the user's cache: point it at ours, never at the real HOME's.
        ::setenv("XDG_CACHE_HOME", dir.c_str(), 1);
        file = dir / "informe final.pdf";
        std::ofstream(file) << "%PDF-1.4";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Stores a 256 by 180 entry for file. The time is a parameter so that a test can record one
    // that does not match the file.
    void writeThumb(long long mtime, QColor colour)
    {
        std::string uri = Thumbnails::fileUri(file);
        // The entry's file name is the MD5 of the URI in hex, so it is found only if the reader
        // builds exactly the same URI.
        QByteArray md5 = QCryptographicHash::hash(QByteArray::fromStdString(uri), QCryptographicHash::Md5).toHex();
        QImage img(256, 180, QImage::Format_ARGB32);
        img.fill(colour);
        img.setText("Thumb::URI", QString::fromStdString(uri));
        img.setText("Thumb::MTime", QString::number(mtime));
        ASSERT_TRUE(img.save(QString::fromStdString((dir / "cache" / "large" / (md5.toStdString() + ".png")).string()), "PNG"));
    }
    long long mtime() const
    {
        // Whole seconds, the same unit that writeThumb() records as text in Thumb::MTime.
        struct stat st {};
        ::stat(file.c_str(), &st);
        return st.st_mtime;
    }

    std::filesystem::path dir, file;
};

TEST(ThumbnailUri, PercentEncodesThePathBytes)
{
    EXPECT_EQ(Thumbnails::fileUri("/home/ana/informe final.pdf"), "file:///home/ana/informe%20final.pdf");
    // Encoding goes byte by byte: ó is the two UTF-8 bytes C3 B3 and becomes %C3%B3. A bare #
    // would start a fragment, so it becomes %23.
    EXPECT_EQ(Thumbnails::fileUri("/tmp/canción#1.txt"), "file:///tmp/canci%C3%B3n%231.txt");
    EXPECT_EQ(Thumbnails::fileUri("/a/b(1)+c.png"), "file:///a/b(1)+c.png");
}

TEST_F(ThumbnailCache, AFreshEntryIsUsed)
{
    writeThumb(mtime(), QColor(10, 200, 30));
    auto t = Thumbnails::cached(file, dir / "cache");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width(), 256);
    // QColor takes red, green, blue and BGRA starts with blue, so (10, 200, 30) reads back as {
    // 30, 200, 10, 255 }.
    EXPECT_EQ(t->pixel(5, 5), (BGRA { 30, 200, 10, 255 }));
}

TEST_F(ThumbnailCache, AnEntryOfAnOlderVersionIsNot)
{
    // The entry says the file was a minute older than it is, so it shows earlier content.
    writeThumb(mtime() - 60, QColor(10, 200, 30));
    EXPECT_FALSE(Thumbnails::cached(file, dir / "cache"));
}

TEST_F(ThumbnailCache, PicturesAreReadScaledAndBounded)
{
    QImage big(1000, 500, QImage::Format_RGB32);
    big.fill(QColor(200, 0, 0));
    std::filesystem::path pic = dir / "foto.png";
    ASSERT_TRUE(big.save(QString::fromStdString(pic.string())));
    auto t = Thumbnails::load(pic);
    ASSERT_TRUE(t);
    // The longer side is brought to 256 and the shape is kept: 500 * 256 / 1000 = 128.
    EXPECT_EQ(t->width(), 256);
    EXPECT_EQ(t->height(), 128);
    Thumbnails::Limits tight;
    tight.maxFileBytes = 10;
    EXPECT_FALSE(Thumbnails::load(pic, tight)); // too large a file is not decoded
    // Resetting first lifts the byte limit, so only the pixel limit can refuse: 1000 * 500 =
    // 500000 is far above 1000.
    tight = {};
    tight.maxSourcePixels = 1000;
    EXPECT_FALSE(Thumbnails::load(pic, tight)); // nor too large a picture
    EXPECT_FALSE(Thumbnails::load(file));       // not a picture, no cache entry: none
}

} // namespace
