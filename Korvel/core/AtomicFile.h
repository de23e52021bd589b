#pragma once
// The one atomic writer. A file written with it is, at every moment and after a crash, either the
// complete old file or the complete new one, never a mix or a truncated file.
//
// How: a new file with a unique hidden name (".<name>.tmp-XXXXXX", created with O_EXCL) in the
// target's own folder, all bytes written, fsync, rename over the target, fsync of the folder so the
// rename itself is durable (a folder that refuses fsync does not fail the write: the file is in place). The new file keeps the permission bits of the file it replaces (0666
// less the umask when there was none). Any failure removes the temporary file and leaves the old
// file as it was; the Error names the step ("open temp file", "write", "fsync", "rename", …) and
// its errno.
//
// A symbolic link at `path` is replaced by a regular file (rename replaces the link, not its target).
// Safe to call from any thread; two concurrent writers of one path each write a whole file and the
// last rename wins.

#include "Korvel/core/Result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace korvel {

Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
Result<void> writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace korvel
