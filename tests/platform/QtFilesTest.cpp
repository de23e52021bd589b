// Pictures whose names are not valid UTF-8 still reach Qt's readers: the path never goes through a
// QString, which would turn those bytes into another name.

#include "Korvel/platform/QtFiles.h"
#include "Korvel/platform/Thumbnails.h"
#include "fixtures/TempHome.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <fstream>

namespace korvel {
namespace {

std::filesystem::path writePng(const std::filesystem::path& folder, const std::string& rawName)
{
    QImage img(8, 6, QImage::Format_ARGB32);
    img.fill(QColor(200, 40, 10));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buffer, "PNG"));
    std::filesystem::path file = folder / rawName;
    std::ofstream(file, std::ios::binary).write(bytes.constData(), bytes.size());
    return file;
}

TEST(QtFiles, OpensAFileWhoseNameIsNotUtf8)
{
    TempHome home;
    auto file = writePng(home.home(), "foto-\xff\xfe.png");
    auto device = QtFiles::openForReading(file);
    ASSERT_TRUE(device);
    EXPECT_GT(device->size(), 0);
    EXPECT_FALSE(QtFiles::openForReading(home.home() / "missing.png"));
}

TEST(QtFiles, ThumbnailsReadPicturesWhoseNamesAreNotUtf8)
{
    TempHome home;
    auto file = writePng(home.home(), "captura-\xe9t\xe9.png"); // Latin-1 bytes, not UTF-8
    auto picture = Thumbnails::load(file);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 8);
    EXPECT_EQ(picture->height(), 6);
}

} // namespace
} // namespace korvel
