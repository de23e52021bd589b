#pragma once
// The workspace: what the program asks of the desktop around it.
//
// - reveal(): shows an item selected in the file manager, through the freedesktop FileManager1
//   interface on the session bus where a file manager answers it; otherwise opens the folder that
//   holds the item. It never opens the item itself (it could be a launcher or a script).
// - open(): opens a file or URL with the desktop's default application (a page: the browser).
// - openPage(): opens a web page (an http or https address) in the user's browser; any other
//   address is ignored, so no text can make it run or open something else.
//
// The process has one shared workspace; tests put a recorder in its place (WorkspaceRecorder in
// the fakes library) and read what was asked. Calls return at once and report nothing: the
// desktop's own error dialogs, if any, are the user's feedback.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace korvel {

class Workspace {
public:
    virtual ~Workspace() = default;

    virtual void reveal(const std::filesystem::path& item) = 0;
    virtual void open(const std::filesystem::path& file) = 0;
    virtual void openPage(const std::string& url) = 0;

    // The process's workspace: the desktop's, unless a test replaced it.
    static Workspace& shared();
    // Replaces the shared workspace (none: back to the desktop's). Not thread-safe against callers.
    static void setShared(std::unique_ptr<Workspace> workspace);

    // A file URL of a path with every byte outside the unreserved set percent-encoded, so that no
    // name (blanks, commas, "#", "?", invalid UTF-8) changes what the URL says.
    static std::string fileUrl(const std::filesystem::path& path);
    // Whether an address is a web page's: "http://" or "https://" followed by something.
    static bool isWebPage(const std::string& url);
};

// The test stand-in: remembers every request in order and does nothing else.
class WorkspaceRecorder : public Workspace {
public:
    struct Request {
        enum class Kind { reveal, open, page } kind;
        std::filesystem::path path; // the address, for a page
        bool operator==(const Request&) const = default;
    };

    void reveal(const std::filesystem::path& item) override;
    void open(const std::filesystem::path& file) override;
    void openPage(const std::string& url) override;

    std::vector<Request> requests;
};

} // namespace korvel
