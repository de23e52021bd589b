#include "Korvel/core/Process.h"

namespace korvel {
ProcessResult runProcess(const std::filesystem::path&, const std::vector<std::string>&, const ProcessOptions&)
{
    ProcessResult r;
    r.startError = "Function not implemented";
    return r;
}
} // namespace korvel
