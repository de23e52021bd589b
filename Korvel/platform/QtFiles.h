#pragma once
// Handing a file to Qt without turning its path into a QString. Linux names are bytes: a name that is
// not valid UTF-8 (or whose decomposition differs) would name another file, or none, after a round
// trip through QString. The file is opened by its raw path and Qt reads the open descriptor.

#include <QFile>

#include <filesystem>
#include <memory>

namespace korvel::QtFiles {

// The file opened for reading, or null when it cannot be opened. Format detection by readers of the
// device goes by content, since the device has no file name.
std::unique_ptr<QFile> openForReading(const std::filesystem::path& path);

} // namespace korvel::QtFiles
