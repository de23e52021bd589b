/*
 * Drives DesktopReader::markDiskImages with hand-built entries and images and checks which entries
 * end up tied to a volume. Two routes are covered: an entry named like a mount point takes on the
 * image, the volume's path and the image file's size, while an entry that is itself the file of a
 * writable image gets a reason that protects it. Nothing is really mounted: the fixture writes a
 * plain file as the image and makes ordinary folders as its mount points.
 */
#include "Korvel/desktop/DesktopReader.h"

#include "desktop/support/DeskFiles.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;

class Linking : public ::testing::Test {
protected:
    TempDir images, mounts;

    FileOps::DiskImage image(const std::string& file, std::vector<std::string> volumes, bool writable)
    {
        // A linked icon must later report these 3000 bytes instead of the 200000 that icon() gives
        // it.
        writeTestFile(images / file, std::string(3000, 'd'));
        // The counter gives each image of a test its own device: /dev/loop0, then /dev/loop1.
        FileOps::DiskImage d { images / file, "/dev/loop" + std::to_string(next++), {}, writable };
        for (const auto& v : volumes) {
            fs::create_directories(mounts / v);
            d.mountPoints.push_back(mounts / v);
        }
        return d;
    }

    // A volume icon as the shell would list it: no file of the desktop behind it.
    static DesktopEntry icon(const std::string& name)
    {
        DesktopEntry e;
        e.name = name;
        e.url = fs::path("/home/nadie/Escritorio") / name;
        e.kind = Kind::document;
        e.bytes = 200000;
        e.missing = true;
        e.protectedReason = "No es un archivo del escritorio";
        return e;
    }

    int next = 0;
};

TEST_F(Linking, ReadOnlyVolumeIconIsLinkedAndFreed)
{
    auto ro = image("instalar.dmg", { "Instalar" }, false);
    std::vector<DesktopEntry> entries { icon("Instalar") };
    DesktopReader::markDiskImages(entries, { ro });
    const DesktopEntry& e = entries[0];
    EXPECT_EQ(e.diskImage, ro);
    EXPECT_EQ(e.url, mounts / "Instalar");
    EXPECT_EQ(e.kind, Kind::other);
    EXPECT_EQ(e.bytes, 3000);
    // The reason set by icon() has to go for a read-only volume; a writable one gets another
    // reason in its place.
    EXPECT_FALSE(e.protectedReason);
    EXPECT_TRUE(e.missing);
    EXPECT_FALSE(e.ficha);
}

TEST_F(Linking, WritableVolumeIconIsLinkedAndStays)
{
    auto rw = image("datos.img", { "Datos" }, true);
    std::vector<DesktopEntry> entries { icon("Datos") };
    DesktopReader::markDiskImages(entries, { rw });
    EXPECT_EQ(entries[0].diskImage, rw);
    EXPECT_EQ(entries[0].protectedReason, "Imagen de disco con escritura");
}

TEST_F(Linking, AmbiguousOrUnknownVolumeNamesLinkNothing)
{
    auto a = image("a.img", { "Copia" }, false);
    // This mount point also ends in "Copia", so two images claim the name and neither may win.
    // "Nadie" matches no mount point at all.
    FileOps::DiskImage b { images / "b.img", "/dev/loop9", { fs::path("/otro/sitio/Copia") }, false };
    std::vector<DesktopEntry> entries { icon("Copia"), icon("Nadie") };
    DesktopReader::markDiskImages(entries, { a, b });
    for (const auto& e : entries) {
        EXPECT_FALSE(e.diskImage) << e.name;
        EXPECT_EQ(e.protectedReason, "No es un archivo del escritorio") << e.name;
    }
}

TEST_F(Linking, TwoMountPointsLinkTwoIcons)
{
    auto two = image("doble.img", { "Uno", "Dos" }, false);
    // The icons stand in the reverse order of the mount points, so pairing them by position would
    // swap the two paths.
    std::vector<DesktopEntry> entries { icon("Dos"), icon("Uno") };
    DesktopReader::markDiskImages(entries, { two });
    EXPECT_EQ(entries[0].url, mounts / "Dos");
    EXPECT_EQ(entries[1].url, mounts / "Uno");
    EXPECT_EQ(entries[0].diskImage, two);
    EXPECT_EQ(entries[1].diskImage, two);
}

TEST_F(Linking, ImageFileMountedWritableIsInUseEvenThroughALink)
{
    TempDir desk;
    auto rw = image("trabajo.img", { "Trabajo" }, true);
    auto ro = image("lectura.img", { "Lectura" }, false);
    // The link differs from the image in both name and folder, so only following it shows that it
    // leads to the mounted file.
    fs::create_symlink(rw.image, desk / "atajo.img");
    auto file = [](const fs::path& url) {
        DesktopEntry e;
        e.name = url.filename().string();
        e.url = url;
        e.ficha = Ficha { Destino::archivar, "Otros", std::nullopt, "Hace más de un mes que no lo tocas" };
        return e;
    };
    std::vector<DesktopEntry> entries { file(rw.image), file(desk / "atajo.img"), file(ro.image) };
    DesktopReader::markDiskImages(entries, { rw, ro });
    EXPECT_EQ(entries[0].protectedReason, "Imagen de disco en uso");
    EXPECT_EQ(entries[1].protectedReason, "Imagen de disco en uso");
    EXPECT_TRUE(entries[0].ficha); // the card stays as it was
    EXPECT_EQ(entries[0].ficha->destino, Destino::archivar);
    EXPECT_FALSE(entries[2].protectedReason);
    // Being the image's file is not the same as being its volume's icon, so no image is linked
    // here.
    EXPECT_FALSE(entries[0].diskImage);
}

} // namespace
} // namespace korvel
