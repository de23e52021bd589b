/*
 * Checks how desktop items are classified and how the related values convert to and from their raw
 * form. A table feeds Kind::of with a content type, its ancestors and the folder flag. Separate
 * tests cover the raw numbers and titles of Kind, the exact texts of Destino and the fallback
 * message of DesktopError.
 */
#include "Korvel/core/DesktopEntry.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

// One row of the table: the three inputs of Kind::of and the kind it must give.
struct KindCase {
    const char* type;                // empty: no content type
    std::vector<std::string> ancestors;
    bool isDirectory;
    Kind::Value expected;
};

class KindOfTable : public ::testing::TestWithParam<KindCase> {};

// The rows fix the precedence. The folder flag beats the type, so image/png with isDirectory set
// is a folder. The type itself beats its ancestors: image/svg+xml is an image although it descends
// from text/plain, and a word-processing document is not an archive although it descends from
// application/zip. Case does not matter, as APPLICATION/PDF shows. A type that matches nothing,
// like no type at all, gives other.
TEST_P(KindOfTable, GivesTheKind)
{
    const auto& c = GetParam();
    std::optional<ContentType> type;
    // Tests the first character; without one the optional stays empty and the row's ancestors are
    // not used.
    if (*c.type)
        type = ContentType { c.type, c.ancestors };
    EXPECT_EQ(Kind::of(type, c.isDirectory), c.expected) << c.type;
}

// The ancestors are those the freedesktop MIME database gives for each type.
INSTANTIATE_TEST_SUITE_P(Kinds, KindOfTable, ::testing::Values(
    KindCase { "image/png", { "application/octet-stream" }, true, Kind::folder },
    KindCase { "", {}, true, Kind::folder },
    KindCase { "", {}, false, Kind::other },
    KindCase { "image/png", {}, false, Kind::image },
    KindCase { "image/svg+xml", { "application/xml", "text/plain" }, false, Kind::image },
    KindCase { "video/mp4", {}, false, Kind::video },
    KindCase { "video/quicktime", {}, false, Kind::video },
    KindCase { "audio/mpeg", {}, false, Kind::audio },
    KindCase { "audio/flac", {}, false, Kind::audio },
    KindCase { "application/zip", {}, false, Kind::archive },
    KindCase { "application/x-compressed-tar", { "application/gzip" }, false, Kind::archive },
    KindCase { "application/x-7z-compressed", {}, false, Kind::archive },
    KindCase { "application/x-apple-diskimage", {}, false, Kind::archive },
    KindCase { "application/x-cd-image", { "application/x-raw-disk-image" }, false, Kind::archive },
    KindCase { "application/vnd.openxmlformats-officedocument.wordprocessingml.document", { "application/zip" }, false, Kind::document },
    KindCase { "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", { "application/zip" }, false, Kind::document },
    KindCase { "application/vnd.openxmlformats-officedocument.presentationml.presentation", { "application/zip" }, false, Kind::document },
    KindCase { "application/vnd.oasis.opendocument.text", { "application/zip" }, false, Kind::document },
    KindCase { "application/vnd.oasis.opendocument.spreadsheet", { "application/zip" }, false, Kind::document },
    KindCase { "application/vnd.oasis.opendocument.presentation", { "application/zip" }, false, Kind::document },
    KindCase { "application/pdf", {}, false, Kind::document },
    KindCase { "text/plain", {}, false, Kind::document },
    KindCase { "text/csv", { "text/plain" }, false, Kind::document },
    KindCase { "application/x-shellscript", { "application/x-executable", "text/plain" }, false, Kind::document },
    KindCase { "application/json", { "application/javascript", "text/plain" }, false, Kind::document },
    // The database spells the macro-enabled types with capitals; an unlisted Office type is a
    // document through the listed type it descends from, not an archive through zip.
    KindCase { "application/vnd.ms-word.document.macroEnabled.12", { "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "application/zip" }, false, Kind::document },
    KindCase { "application/vnd.ms-excel.addin.macroEnabled.12", { "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "application/zip" }, false, Kind::document },
    KindCase { "APPLICATION/PDF", {}, false, Kind::document },
    KindCase { "application/vnd.apple.pages", { "application/zip" }, false, Kind::document },
    KindCase { "application/x-executable", {}, false, Kind::other },
    KindCase { "application/octet-stream", {}, false, Kind::other }));

TEST(Kind, RawValuesAndTitles)
{
    // Indexed by raw value, so the order matters: 0 is "Carpetas" and 6 is "Otros". Reordering the
    // raw values of Kind breaks this test.
    const char* titles[] = { "Carpetas", "Imágenes", "Vídeos", "Documentos", "Comprimidos", "Audio", "Otros" };
    for (int raw = 0; raw <= 6; ++raw) {
        auto k = Kind::fromRaw(raw);
        // Asserted rather than expected, because the next lines dereference the optional.
        ASSERT_TRUE(k);
        EXPECT_EQ(k->rawValue(), raw);
        EXPECT_EQ(k->title(), titles[raw]);
    }
    // The values just outside 0 to 6 give no kind instead of being clamped or cast.
    EXPECT_FALSE(Kind::fromRaw(7));
    EXPECT_FALSE(Kind::fromRaw(-1));
}

// The match is on the whole text: a capital letter or a trailing space is enough to get no value.
// The last check goes the other way, from value to text.
TEST(Destino, FromRawOnlyExactText)
{
    EXPECT_EQ(Destino::fromRaw("basura"), Destino::basura);
    EXPECT_EQ(Destino::fromRaw("guardar"), Destino::guardar);
    EXPECT_EQ(Destino::fromRaw("archivar"), Destino::archivar);
    EXPECT_EQ(Destino::fromRaw("dejar"), Destino::dejar);
    EXPECT_FALSE(Destino::fromRaw("Basura"));
    EXPECT_FALSE(Destino::fromRaw("basura "));
    EXPECT_FALSE(Destino::fromRaw(""));
    EXPECT_EQ(Destino(Destino::archivar).rawValue(), "archivar");
}

TEST(DesktopError, FinderDeniedWithoutTextSaysTheShellDoesNotAnswer)
{
    auto e = DesktopError::finderDenied("");
    EXPECT_EQ(e.code(), DesktopError::Code::finderDenied);
    // An empty detail is replaced by a readable message, while a given one such as "boom" passes
    // through unchanged.
    EXPECT_EQ(e.text(), "El escritorio no contesta");
    EXPECT_EQ(DesktopError::finderDenied("boom").text(), "boom");
    EXPECT_EQ(DesktopError::noItems().code(), DesktopError::Code::noItems);
}

} // namespace
