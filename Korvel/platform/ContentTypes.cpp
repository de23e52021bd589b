#include "Korvel/platform/ContentTypes.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QStringList>

namespace korvel::ContentTypes {

namespace {

ContentType fromMime(const QMimeType& type)
{
    ContentType out;
    out.name = type.name().toStdString();
    for (const QString& ancestor : type.allAncestors())
        out.ancestors.push_back(ancestor.toStdString());
    return out;
}

} // namespace

ContentType forFileName(const std::string& fileName)
{
    auto slash = fileName.rfind('/');
    std::string last = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    QMimeDatabase db;
    return fromMime(db.mimeTypeForFile(QString::fromUtf8(last.data(), qsizetype(last.size())),
                                       QMimeDatabase::MatchExtension));
}

std::optional<ContentType> named(const std::string& mimeName)
{
    QMimeDatabase db;
    QMimeType type = db.mimeTypeForName(QString::fromStdString(mimeName));
    if (!type.isValid())
        return std::nullopt;
    return fromMime(type);
}

ContentType directory() { return { "inode/directory", {} }; }
ContentType symlink() { return { "inode/symlink", {} }; }
ContentType special() { return { "inode/x-special", {} }; }

} // namespace korvel::ContentTypes
