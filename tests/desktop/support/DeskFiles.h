#pragma once
// Helpers for desktop tests on real files: pinned modification dates, the immutable flag with a
// guaranteed removal, and a file-read spy.

#include "Korvel/platform/FileFactsFake.h"
#include "fixtures/FileItems.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace korvel::desktoptest {

using testing::Clock;
using testing::setModified;
using testing::wholeSeconds;

// Creates a file with the content and the given modification date.
void makeFile(const std::filesystem::path& p, const std::string& content, Clock::time_point modified);
void makeFolder(const std::filesystem::path& p, Clock::time_point modified);

// Sets the immutable flag while alive and always clears it on destruction. ok() is false where the
// file system does not support it (the caller skips).
class Immutable {
public:
    explicit Immutable(const std::filesystem::path& p);
    ~Immutable();
    bool ok() const { return m_ok; }

private:
    std::filesystem::path m_path;
    bool m_ok = false;
};

// Records every path the file facts layer is asked about; refuses those `deny` names.
class ReadSpy {
public:
    explicit ReadSpy(std::set<std::filesystem::path> deny = {});
    bool asked(const std::filesystem::path& p) const;
    bool askedBelow(const std::filesystem::path& folder) const;

private:
    mutable std::mutex m_mutex;
    std::set<std::filesystem::path> m_asked;
    std::set<std::filesystem::path> m_deny;
    FileFacts::ScopedDenial m_hook;
};

} // namespace korvel::desktoptest
