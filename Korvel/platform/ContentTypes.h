#pragma once
// Content types of files, by file name: the MIME type the shared MIME database gives for the name,
// with the types it inherits from. Kind::of (core) turns one into a Kind with our own conformance
// table. Naming by file name only keeps a desktop read from opening every file.

#include "Korvel/core/DesktopEntry.h"

#include <optional>
#include <string>

namespace korvel::ContentTypes {

// The type of a regular file named fileName (raw bytes; only the last path component matters).
// A name the database knows nothing of gives application/octet-stream, the type of plain data.
ContentType forFileName(const std::string& fileName);

// The type of a MIME name with its ancestors; none when the database does not know it.
std::optional<ContentType> named(const std::string& mimeName);

// Fixed types of things that are not regular files.
ContentType directory();   // inode/directory
ContentType symlink();     // inode/symlink
ContentType special();     // inode/x-special (fifos, sockets, devices)

} // namespace korvel::ContentTypes
