/*
 * Claims a folder for one self-test run and keeps a list on disk of what the run makes there.
 * claim() settles the path, takes the lock, compares the content with the manifest and hands the
 * descriptor to the new object, which holds the lock while it lives. plan(), record() and clear()
 * then end in write(), so the file follows m_listed. plan() has to run before the items are made,
 * or a run stopped in between leaves entries that the next claim refuses.
 */
#include "Korvel/fileops/CheckSandbox.h"

#include "Korvel/core/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <system_error>

namespace korvel::FileOps {

namespace fs = std::filesystem;

namespace {

// The manifest: one relative path a line.
std::set<std::string> readManifest(const fs::path& file)
{
    std::set<std::string> out;
    std::ifstream in(file, std::ios::binary);
    // A manifest that is missing or cannot be opened gives an empty set, so entries other than the
    // marker and its temporary files then count as foreign.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            out.insert(line);
    }
    return out;
}

// ".<name>.tmp-XXXXXX" (the atomic writer) or ".<name>.plumeta-XXXXXX" (the disk-image tool's create)
// gives <name>; anything else none.
std::optional<std::string> tempFileOf(const std::string& name)
{
    if (name.size() < 2 || name[0] != '.')
        return std::nullopt;
    for (const std::string tag : {".tmp-", ".plumeta-"}) {
        auto at = name.rfind(tag);
        // ".plain.txt.tmp-A1B2C3" has 21 characters and the tag at 10: 21 - (10 + 5) is 6, and the
        // 9 characters from 1 on give "plain.txt". With the tag at 1 there would be no name
        // between the dot and the tag.
        if (at != std::string::npos && at > 1 && name.size() - (at + tag.size()) == 6)
            return name.substr(1, at - 1);
    }
    return std::nullopt;
}

// The lock of a run: an exclusive flock on the folder itself. -1 when the folder cannot be opened;
// -2 when another run holds it.
int lockFolder(const fs::path& folder)
{
    // A flock belongs to the open file, so a tool that inherited the descriptor could keep the
    // folder locked after the run; O_CLOEXEC prevents that. O_NOFOLLOW refuses a link put in the
    // folder's place.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -2;
    }
    return fd;
}

// The first entry below `root` that the manifest does not list, or none when everything is the
// test's own. An entry that cannot be looked into hides what it holds, so it is not the test's own.
std::optional<fs::path> firstForeign(const fs::path& root, const std::string& marker, const std::set<std::string>& listed)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec)
        return root;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            return it->path();
        const fs::path rel = it->path().lexically_relative(root);
        const std::string text = rel.string();
        if (text == marker || listed.count(text))
            continue;
        auto base = tempFileOf(rel.filename().string());
        // The base name is looked up in the same subfolder: "desk/.a.tmp-A1B2C3" passes only when
        // "desk/a" is listed.
        if (base && (*base == marker || listed.count((rel.parent_path() / *base).string())))
            continue;
        return it->path();
    }
    // A failed increment turns the iterator into the end one, so the loop stops as if it had seen
    // everything; only ec tells the two apart.
    if (ec)
        return root;
    return std::nullopt;
}

} // namespace

CheckSandbox::CheckSandbox(fs::path root, std::string marker, int lockFd, std::set<std::string> listed)
    : m_root(std::move(root)), m_marker(std::move(marker)), m_lock(lockFd), m_listed(std::move(listed))
{
}

SandboxClaim CheckSandbox::claim(const fs::path& given, const std::string& marker)
{
    SandboxClaim out;
    out.at = given;
    if (given.empty()) {
        out.refusal = SandboxRefusal::noPath;
        return out;
    }
    if (!given.is_absolute()) {
        out.refusal = SandboxRefusal::relativePath;
        return out;
    }
    std::error_code ec;
    fs::path root = fs::weakly_canonical(given.lexically_normal(), ec);
    if (ec || root.empty())
        root = given.lexically_normal();
    if (root.has_relative_path() && root.filename().empty())
        root = root.parent_path(); // "/a/b/" → "/a/b"
    out.at = root;

    // Does not follow links, so a link without a target counts as something at the path and is
    // refused as not a folder.
    const fs::file_status status = fs::symlink_status(root, ec);
    std::set<std::string> listed;
    int fd = -1;
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            out.refusal = SandboxRefusal::notAFolder;
            return out;
        }
        // Locked before the manifest is read, so that another run cannot change the folder between
        // the check and its use.
        fd = lockFolder(root);
        if (fd == -2) {
            out.refusal = SandboxRefusal::inUse;
            return out;
        }
        if (fd < 0) {
            out.refusal = SandboxRefusal::othersFiles;
            return out;
        }
        listed = readManifest(root / marker);
        if (auto foreign = firstForeign(root, marker, listed)) {
            ::close(fd);
            out.refusal = SandboxRefusal::othersFiles;
            out.at = *foreign;
            return out;
        }
    } else {
        fs::create_directories(root, ec);
        fd = lockFolder(root);
        if (fd < 0) {
            out.refusal = fd == -2 ? SandboxRefusal::inUse : SandboxRefusal::notAFolder;
            return out;
        }
    }
    // The constructor is private, so make_unique could not call it.
    out.sandbox.reset(new CheckSandbox(root, marker, fd, std::move(listed)));
    return out;
}

void CheckSandbox::plan(const std::vector<fs::path>& entries)
{
    // Normalised so that the text equals what firstForeign compares: "desk/./a" becomes "desk/a".
    for (const fs::path& e : entries)
        m_listed.insert(e.lexically_normal().string());
    write();
}

void CheckSandbox::record()
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(m_root, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = it->path().lexically_relative(m_root).string();
        if (rel != m_marker)
            m_listed.insert(rel);
    }
    write();
}

void CheckSandbox::clear()
{
    std::error_code ec;
    std::vector<fs::path> entries;
    for (auto it = fs::directory_iterator(m_root, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.push_back(it->path());
    // Removed after the listing is complete, since deleting during the iteration could upset it.
    // The folder itself stays: one made anew under the same name would not carry the lock.
    for (const fs::path& e : entries)
        fs::remove_all(e, ec);
    write();
}

void CheckSandbox::write()
{
    std::string text;
    for (const std::string& e : m_listed)
        text += e + "\n";
    (void)writeFileAtomically(m_root / m_marker, text);
}

bool sandboxInUse(const fs::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A shared request fails against a run's exclusive lock, but two such probes do not block each
    // other. This open is separate from the run's own, so a folder locked by this very process
    // also reads as in use.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace korvel::FileOps
