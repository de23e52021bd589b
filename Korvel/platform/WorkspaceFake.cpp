/*
 * Appends each request to one list in call order and launches nothing; a page address is stored
 * without the isWebPage check.
 */
#include "Korvel/platform/Workspace.h"

namespace korvel {

void WorkspaceRecorder::reveal(const std::filesystem::path& item)
{
    requests.push_back({ Request::Kind::reveal, item });
}

void WorkspaceRecorder::open(const std::filesystem::path& file)
{
    requests.push_back({ Request::Kind::open, file });
}

void WorkspaceRecorder::openPage(const std::string& url)
{
    requests.push_back({ Request::Kind::page, url });
}

} // namespace korvel
