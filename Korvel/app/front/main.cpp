// plumeta, the program the user starts. It answers the help and the usage errors and runs the
// classification listing itself, on the plain layers only: a listing starts without loading the
// toolkit, GL, X11 or sound libraries, which were most of its time. Every other start becomes the
// application program installed beside it (applicationProgram), in this same process, with the
// same arguments: argv[0] included, from which the toolkit takes the application's name and its
// window class; the process id, which the tray, the hiding of other programs and a parent's
// signals rely on, stays the same.

#include "Korvel/app/CommandLine.h"
#include "Korvel/app/Entry.h"
#include "Korvel/app/ErrorLine.h"
#include "Korvel/app/Listing.h"
#include "Korvel/app/Usage.h"
#include "Korvel/core/Process.h"

#include <fmt/core.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* applicationProgram = "plumeta-app";

bool selectsListing(const korvel::CommandLine& args)
{
    const korvel::Usage::Flag* mode = korvel::Usage::firstMode(args);
    return mode && (mode->name == "--clasificaria" || mode->name == "--respetaria");
}

} // namespace

int main(int argc, char** argv)
{
    const korvel::CommandLine args(argc, argv);
    if (auto status = korvel::Usage::answer(args))
        return *status;
    if (selectsListing(args))
        return korvel::ErrorLine::runCatching(&korvel::Listing::run);
    const std::filesystem::path folder = korvel::executableFolder();
    const std::filesystem::path app = folder / applicationProgram;
    // Never a program of the working folder: without the executable's folder there is nothing to run.
    if (!folder.empty())
        ::execv(app.c_str(), argv);
    korvel::ErrorLine::print(fmt::format("no se puede iniciar la aplicación {}: {}", app.string(),
                                         folder.empty() ? "no se sabe en qué carpeta está plumeta" : std::strerror(errno)));
    return korvel::Entry::unavailableStatus;
}
