#pragma once
// The folder a self test works in. A self test writes, overwrites and removes items inside the folder
// it is given, so that folder must be its own, and nobody else's files may ever be in it:
//
// - The argument must be an absolute path. An empty or relative one (what "$DIR" gives when DIR is
//   unset) would mean the current folder, which is usually the user's home. It is made absolute
//   once, symbolic links resolved, and only that path is used from then on.
// - The folder must be absent, empty, or hold nothing but what earlier runs of the same test made.
//   The test's marker file is the manifest of what it made (one path a line, relative to the folder,
//   written before the items are made and brought up to date at the end of the run); a folder that
//   holds a single entry not listed there is refused untouched, marker or not. A temporary file of an
//   interrupted write next to a listed file (".<name>.tmp-XXXXXX", ".<name>.plumeta-XXXXXX") counts
//   as the test's own.
// - While a run works in it, the folder is locked (flock on the folder itself, released when the
//   process ends however it ends): a second run refuses it, and the clean-up of interrupted runs can
//   tell a live run's disk images and Trash item from leftovers (`inUse`).
//
// Everything here blocks on the file system; main thread of a self test only.

#include "Korvel/core/Fd.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace korvel::FileOps {

enum class SandboxRefusal {
    none,
    noPath,       // the argument is empty
    relativePath, // the argument is not an absolute path
    notAFolder,   // something that is not a folder is at the path
    othersFiles,  // the folder holds an entry the test did not make (`SandboxClaim::at`)
    inUse,        // another run of a self test works in it right now
};

class CheckSandbox;

struct SandboxClaim {
    std::unique_ptr<CheckSandbox> sandbox; // set exactly when `refusal` is none
    SandboxRefusal refusal = SandboxRefusal::none;
    std::filesystem::path at; // the folder, or the first entry that is not the test's own
};

class CheckSandbox {
public:
    // Claims `given` for the test whose marker file (in the folder) is named `marker`. On success the
    // folder exists (made when absent) and is locked; on refusal nothing at all was written.
    static SandboxClaim claim(const std::filesystem::path& given, const std::string& marker);

    // The folder: absolute, links resolved.
    const std::filesystem::path& root() const { return m_root; }

    // Adds the entries the run is about to make (relative to the folder) to the manifest and writes
    // it at once, so that a run stopped half-way still leaves a folder a later run accepts.
    void plan(const std::vector<std::filesystem::path>& entries);
    // Rewrites the manifest from what the folder holds now, the planned entries kept: at the end of
    // a run, when everything in the folder is the run's own.
    void record();
    // Removes everything in the folder (itself kept, so the lock stays on it), manifest included;
    // then writes the manifest of the planned entries again.
    void clear();

private:
    CheckSandbox(std::filesystem::path root, std::string marker, int lockFd, std::set<std::string> listed);
    void write();

    std::filesystem::path m_root;
    std::string m_marker;
    Fd m_lock; // closing it releases the lock
    std::set<std::string> m_listed; // relative paths, as bytes
};

// Whether a live run of a self test holds `folder` (its lock is taken). A folder that cannot be
// opened is not in use.
bool sandboxInUse(const std::filesystem::path& folder);

} // namespace korvel::FileOps
