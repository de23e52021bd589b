#pragma once
// What the file-operation tests share: a temporary HOME whose desktop shell is the built
// plumeta-finder and whose disk-image tool is the stateful fake, and blocking forms of the
// operations that report on the main queue (they pump it until the completion ran).

#include "Korvel/fileops/FileOps.h"
#include "fixtures/FileItems.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/TempHome.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::testing {

// A program of the build (PLUMETA_BINARY_DIR).
std::filesystem::path built(const std::string& name);

// A temporary HOME (TempHome) with the built script tool and the fake disk-image tool, whose state
// file lies in the home. History stays on.
class FileOpsSandbox {
public:
    FileOpsSandbox();
    TempHome home;
    ScopedEnv env;
    std::filesystem::path desktop() const { return home.desktop(); }
    std::filesystem::path fakeState() const { return home.home() / "fake-diskimage.json"; }
    std::filesystem::path historyFile() const { return home.dataHome() / "Korvel" / "history.log"; }
};

FileOps::Target targetFor(std::int64_t index, const std::filesystem::path& url, bool withDate = false);

FileOps::Outcome trashNow(std::vector<FileOps::Target> targets, const std::filesystem::path& root);
FileOps::Outcome deleteNow(std::vector<FileOps::Target> targets, const std::filesystem::path& root);
int undoNow(std::vector<FileOps::Trashed> records);
std::optional<std::string> setPositionsNow(std::vector<FileOps::IconPosition> positions);

// Writes an executable shell script (a stand-in tool for the runners' tests).
std::filesystem::path writeScript(const std::filesystem::path& path, const std::string& body);

// Why real disk images cannot be attached here (not root, no loop devices, no ext4 tools), or none.
std::optional<std::string> whyNoRealDiskImages();

} // namespace korvel::testing
