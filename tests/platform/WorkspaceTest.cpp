/*
 * Checks how paths become file URLs and that requests to the shared workspace can be swapped for a
 * recorder, which notes them in order instead of acting on them.
 */
#include "Korvel/platform/Workspace.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(Workspace, FileUrlsEncodeEveryReservedByte)
{
    // Encoding goes byte by byte: á is the two UTF-8 bytes C3 A1, and bytes that are not valid
    // UTF-8 are encoded the same way. Slashes stay as they are.
    struct Case {
        const char* path;
        const char* url;
    } cases[] = {
        { "/home/ana/Documentos/Plumeta/Catálogo de Plumeta.html",
          "file:///home/ana/Documentos/Plumeta/Cat%C3%A1logo%20de%20Plumeta.html" },
        { "/tmp/a,b#c?d%e&f", "file:///tmp/a%2Cb%23c%3Fd%25e%26f" },
        { "/tmp/it's \"odd\" $(rm -rf x).txt", "file:///tmp/it%27s%20%22odd%22%20%24%28rm%20-rf%20x%29.txt" },
        { "/tmp/\xff\xfe", "file:///tmp/%FF%FE" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Workspace::fileUrl(c.path), c.url) << c.path;
}

TEST(Workspace, TestsCanRecordWhatWasAsked)
{
    auto recorder = std::make_unique<WorkspaceRecorder>();
    // Taken before the move below, which leaves `recorder` empty.
    WorkspaceRecorder* seen = recorder.get();
    Workspace::setShared(std::move(recorder));
    Workspace::shared().reveal("/tmp/x");
    Workspace::shared().open("/tmp/y.html");
    ASSERT_EQ(seen->requests.size(), 2u);
    EXPECT_EQ(seen->requests[0], (WorkspaceRecorder::Request { WorkspaceRecorder::Request::Kind::reveal, "/tmp/x" }));
    EXPECT_EQ(seen->requests[1], (WorkspaceRecorder::Request { WorkspaceRecorder::Request::Kind::open, "/tmp/y.html" }));
    // Takes the recorder out of shared use for later tests; `seen` must not be used after this.
    Workspace::setShared(nullptr);
}

} // namespace
} // namespace korvel
