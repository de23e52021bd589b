#include "Korvel/platform/Workspace.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/PathEncoding.h"
#include "Korvel/core/Process.h"

#include <algorithm>
#include <mutex>
#include <string_view>

namespace korvel {

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Opens with the desktop's default application: the freedesktop opener as a child process (what
// a GUI toolkit's own desktop services run on Linux too), so the file layer needs no toolkit.
void openUrl(const std::string& url)
{
    dispatch::global([url] {
        ProcessOptions options;
        options.timeout = 30s;
        if (!runProcess("xdg-open", { url }, options).started)
            (void)runProcess("gio", { "open", url }, options);
    });
}

class DesktopWorkspace final : public Workspace {
public:
    void reveal(const fs::path& item) override
    {
        std::string url = fileUrl(item);
        std::string folderUrl = fileUrl(item.parent_path().empty() ? fs::path("/") : item.parent_path());
        dispatch::global([url, folderUrl] {
            // The URL holds no comma (every reserved byte is encoded), so dbus-send's array syntax
            // keeps it whole.
            ProcessOptions options;
            options.timeout = 5s;
            auto answer = runProcess("dbus-send",
                                     { "--session", "--print-reply", "--reply-timeout=4000",
                                       "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1.ShowItems", "array:string:" + url, "string:" },
                                     options);
            if (!answer.succeeded())
                dispatch::main([folderUrl] { openUrl(folderUrl); });
        });
    }

    void open(const fs::path& file) override { openUrl(fileUrl(file)); }

    void openPage(const std::string& url) override
    {
        if (isWebPage(url))
            openUrl(url);
    }
};

std::mutex& sharedLock()
{
    static std::mutex m;
    return m;
}

std::unique_ptr<Workspace>& sharedSlot()
{
    static std::unique_ptr<Workspace> slot = std::make_unique<DesktopWorkspace>();
    return slot;
}

} // namespace

Workspace& Workspace::shared()
{
    std::lock_guard lock(sharedLock());
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<DesktopWorkspace>();
    return *slot;
}

void Workspace::setShared(std::unique_ptr<Workspace> workspace)
{
    std::lock_guard lock(sharedLock());
    sharedSlot() = std::move(workspace);
}

std::string Workspace::fileUrl(const fs::path& path)
{
    fs::path absolute = path.is_absolute() ? path : fs::absolute(path);
    return "file://" + PathEncoding::encode(absolute.native());
}

bool Workspace::isWebPage(const std::string& url)
{
    for (std::string_view scheme : { "https://", "http://" })
        if (url.size() > scheme.size() && url.compare(0, scheme.size(), scheme) == 0)
            // A blank or control character would make the opener read more than one address.
            return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
    return false;
}

} // namespace korvel
