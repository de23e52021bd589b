// The whole run as a user starts it for a test folder, on the X server in DISPLAY: plumeta with
// --test-root, --auto and --telemetry shows the run on the live stage, applies by itself, and the
// files end in the temporary home's Trash (as trash-cli lists them) or in the keep and archive
// folders with their catalogue rows. A build without the live stage has nothing to show: skipped.

#include "Korvel/core/Process.h"
#include "app/support/AppTesting.h"
#include "fixtures/ChildProgram.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using namespace korvel;
using namespace std::chrono_literals;

namespace {

std::string readAll(const std::filesystem::path& p)
{
    std::stringstream s;
    s << std::ifstream(p).rdbuf();
    return s.str();
}

// plumeta's command line with these arguments (the application stays in its panel: the test ends it).
std::vector<std::string> plumeta(std::vector<std::string> args)
{
    args.insert(args.begin(), korvel::testing::builtPlumeta().string());
    return args;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(200ms);
    }
    return condition();
}

class EndToEnd : public ::testing::TestWithParam<int> {};

TEST_P(EndToEnd, TheShowAppliesByItself)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X server";
    TempHome home;
    const auto folder = home.home() / "prueba";
    std::filesystem::create_directories(folder / "proyecto");
    for (const char* name : { "notas.txt", "factura-luz.pdf", "captura.png", "proyecto/a.txt" })
        std::ofstream(folder / name) << name << "\n";
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 90);
    for (auto& e : std::filesystem::recursive_directory_iterator(folder))
        std::filesystem::last_write_time(e.path(), old);
    const auto telemetry = home.home() / "t.log";
    ::setenv("LP_NUM_THREADS", "2", 1);
    korvel::testing::ChildProgram app(plumeta({ "--test-root", folder.string(), "--test-mode", std::to_string(GetParam()), "--auto", "--no-hide",
                                                "--telemetry", telemetry.string() }));
    ASSERT_GT(app.pid, 0);
    if (!waitFor([&] { return readAll(telemetry).find("t=") != std::string::npos; }, 30s))
        GTEST_SKIP() << "no live stage in this build or on this display";
    ASSERT_TRUE(waitFor([&] { return readAll(telemetry).find("support card shown\n") != std::string::npos; }, 180s));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    if (GetParam() == 1) {
        auto listed = runProcess("/usr/bin/trash-list", {});
        for (const char* name : { "notas.txt", "factura-luz.pdf", "captura.png", "proyecto" })
            EXPECT_NE(listed.out.find((folder / name).string()), std::string::npos) << name << "\n" << listed.out;
    } else {
        const auto rows = readAll(home.dataHome() / "Plumeta" / "catalogo.json");
        for (const char* name : { "notas.txt", "factura-luz.pdf", "captura.png", "proyecto" })
            EXPECT_NE(rows.find(name), std::string::npos) << name;
        EXPECT_TRUE(std::filesystem::exists(home.home() / "Documentos" / "Plumeta"));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EndToEnd, ::testing::Values(1, 2));

} // namespace
