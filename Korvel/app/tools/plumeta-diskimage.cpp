// plumeta-diskimage: the disk-image tool. Each verb is one row of the table below; the first
// argument names the verb and the rest are its arguments.
//
//   info [-plist]   the property-list report of the attached images on standard output
//                   (DiskImageReport.h), built from the loop devices and the mount table

#include "Korvel/platform/DiskImageReport.h"
#include "Korvel/platform/DiskImageVerbs.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

int info(const std::vector<std::string>& args)
{
    for (const auto& a : args)
        if (a != "-plist") {
            std::fprintf(stderr, "plumeta-diskimage info: unknown option %s\n", a.c_str());
            return 2;
        }
    const std::string report = korvel::DiskImageReport::build(korvel::DiskImageReport::scan());
    std::fwrite(report.data(), 1, report.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

struct Verb {
    std::string_view name;
    int (*run)(const std::vector<std::string>& args);
};

// One line per verb.
const Verb verbs[] = {
    { "info", &info },
    { "create", &korvel::DiskImageVerbs::create },
    { "attach", &korvel::DiskImageVerbs::attach },
    { "detach", &korvel::DiskImageVerbs::detach },
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: plumeta-diskimage VERB [ARG…]\n", stderr);
        return 2;
    }
    const std::string_view name = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& verb : verbs)
        if (verb.name == name)
            return verb.run(args);
    std::fprintf(stderr, "plumeta-diskimage: unknown verb %s\n", argv[1]);
    return 2;
}
