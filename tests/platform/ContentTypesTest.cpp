// Office and iWork files come out of the shared MIME database as zip containers (macro-enabled and
// binary Office types, templates and slide shows included): they are documents all the same, never
// compressed files. The database is the system's own, as a desktop read sees it.

#include "Korvel/core/DesktopEntry.h"
#include "Korvel/platform/ContentTypes.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

class OfficeFile : public ::testing::TestWithParam<const char*> {};

TEST_P(OfficeFile, IsADocument)
{
    const std::string name = std::string("Informe trimestral.") + GetParam();
    const ContentType type = ContentTypes::forFileName(name);
    ASSERT_NE(type.name, "application/octet-stream") << "the MIME database knows " << name;
    EXPECT_EQ(Kind::of(type, false), Kind::document) << name << " is " << type.name;
}

INSTANTIATE_TEST_SUITE_P(Extensions, OfficeFile,
                         ::testing::Values("docm", "xlsm", "pptm", "xlsb", "dotm", "xltm", "potm", "ppsm", "pages", "key",
                                           "numbers", "odt", "docx", "dotx", "xlsx", "xltx", "pptx", "potx", "ppsx", "ods",
                                           "odp", "ott", "doc", "xls", "ppt", "rtf", "DOCM", "Pages"),
                         [](const auto& info) { return std::string(info.param); });

TEST(ContentTypes, ArchivesStayArchives)
{
    for (const char* name : { "fotos.zip", "copia.tar.gz", "disco.dmg", "cosas.7z" })
        EXPECT_EQ(Kind::of(ContentTypes::forFileName(name), false), Kind::archive) << name;
}

} // namespace
} // namespace korvel
