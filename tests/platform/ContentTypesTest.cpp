// The MIME lookup reads the shared database itself so that the engines need no toolkit. Qt's own
// lookup of the same database is the reference: every pattern of the database, in several
// spellings, and every type and alias name must come out the same, ancestors in the same order.

#include "Korvel/platform/ContentTypes.h"

#include <gtest/gtest.h>

#include <QMimeDatabase>
#include <QMimeType>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace korvel {
namespace {

ContentType qtType(const QMimeType& type)
{
    ContentType out;
    out.name = type.name().toStdString();
    for (const QString& a : type.allAncestors())
        out.ancestors.push_back(a.toStdString());
    return out;
}

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A file name the pattern matches: wildcards filled with letters, a set with its first member.
std::string instance(const std::string& pattern)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '*')
            out += "nota";
        else if (c == '?')
            out += 'q';
        else if (c == '[') {
            std::size_t close = pattern.find(']', i + 1);
            if (close == std::string::npos)
                return out + pattern.substr(i);
            out += pattern[i + 1];
            i = close;
        } else
            out += c;
    }
    return out;
}

std::vector<std::string> namesFromTheDatabase()
{
    std::set<std::string> names { "sin extensión", "README", "informe.PDF", "Foto.JPG", "copia.tar.gz", "a.b.c.d",
                                  "ÁRBOL.ÑÚ", "datos.json~", ".hidden", "archivo.", "x.C", "x.c", "Makefile" };
    std::ifstream in("/usr/share/mime/globs2");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto a = line.find(':');
        auto b = line.find(':', a + 1);
        auto c = line.find(':', b + 1);
        std::string pattern = line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
        std::string name = instance(pattern);
        names.insert(name);
        names.insert(upper(name));
        names.insert("viejo." + name);
    }
    return { names.begin(), names.end() };
}

TEST(ContentTypes, FileNamesGiveTheTypesQtGivesForTheSameDatabase)
{
    const auto names = namesFromTheDatabase();
    ASSERT_GT(names.size(), 1000u) << "the shared MIME database is missing (shared-mime-info)";
    QMimeDatabase db;
    int differences = 0;
    for (const std::string& name : names) {
        ContentType ours = ContentTypes::forFileName(name);
        ContentType qt = qtType(db.mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension));
        if (ours.name != qt.name || ours.ancestors != qt.ancestors) {
            ADD_FAILURE() << name << ": " << ours.name << " (" << ::testing::PrintToString(ours.ancestors) << ") but Qt gives "
                          << qt.name << " (" << ::testing::PrintToString(qt.ancestors) << ")";
            if (++differences > 20)
                break;
        }
    }
}

TEST(ContentTypes, TypeAndAliasNamesGiveTheTypesQtGives)
{
    std::vector<std::string> names { "application/x-nada-conocido", "text/plain", "application/octet-stream" };
    for (const char* file : { "/usr/share/mime/types", "/usr/share/mime/aliases" }) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty())
                names.push_back(line.substr(0, line.find(' ')));
    }
    QMimeDatabase db;
    int differences = 0;
    for (const std::string& name : names) {
        auto ours = ContentTypes::named(name);
        QMimeType qt = db.mimeTypeForName(QString::fromStdString(name));
        bool same = ours.has_value() == qt.isValid() && (!ours || (ours->name == qtType(qt).name && ours->ancestors == qtType(qt).ancestors));
        if (!same) {
            ADD_FAILURE() << name << ": " << (ours ? ours->name : "none") << " but Qt gives "
                          << (qt.isValid() ? qt.name().toStdString() : "none");
            if (++differences > 20)
                break;
        }
    }
}

} // namespace
} // namespace korvel
