// The telemetry file: its line format, one line per second at most, and a file that cannot be opened.

#include "Korvel/simulation/Sim.h"
#include "Korvel/stage/Telemetry.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <sstream>

using namespace korvel;
using namespace std::chrono_literals;

namespace {

std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TelemetryFile : public testing::Test {
protected:
    void SetUp() override
    {
        path = std::filesystem::temp_directory_path() / ("plumeta-telemetry-" + std::to_string(::getpid()) + ".log");
        std::vector<DesktopEntry> es(42);
        sim = std::make_unique<Sim>(Vec2(1600, 900), Vec2(0, 25), Vec2(1600, 900), es);
    }
    void TearDown() override { std::filesystem::remove(path); }
    std::filesystem::path path;
    std::unique_ptr<Sim> sim;
};

TEST_F(TelemetryFile, LineFormat)
{
    sim->t = 12.3f;
    sim->phase = Phase::cleaning;
    sim->collected = 3;
    EXPECT_EQ(Telemetry::line(sim->t, 60.0, 1.0f / 60, *sim), "t=12 fps=60.0 worst=16.7ms phase=cleaning collected=3/42\n");
    sim->phase = Phase::puttingBack;
    EXPECT_EQ(Telemetry::line(0.4f, 59.94, 0.05f, *sim), "t=0 fps=59.9 worst=50.0ms phase=puttingBack collected=3/42\n");
}

TEST_F(TelemetryFile, NotChangedByTheLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "es_ES.UTF-8"))
        GTEST_SKIP() << "no Spanish locale installed";
    std::string l = Telemetry::line(1, 59.5, 0.0167f, *sim);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_NE(l.find("fps=59.5 "), std::string::npos) << l;
}

TEST_F(TelemetryFile, OneLinePerSecondCountedFromConstruction)
{
    auto start = Telemetry::Clock::now();
    Telemetry tel(path);
    tel.restartClock(start);
    ASSERT_TRUE(tel.isOpen());
    // 59 frames over 0.98 s: nothing yet.
    for (int i = 1; i <= 59; ++i)
        tel.frame(i == 58 ? 0.05f : 1.0f / 60, *sim, start + std::chrono::milliseconds(i * 50 / 3));
    EXPECT_EQ(slurp(path), "");
    // The first frame one second after construction writes the line: 60 frames, the worst 50 ms.
    tel.frame(1.0f / 60, *sim, start + 1000ms);
    std::string one = slurp(path);
    EXPECT_EQ(one, Telemetry::line(sim->t, 60.0, 0.05f, *sim));
    // The count and the worst frame start again; a pause gives one late line for the whole gap.
    tel.frame(0.01f, *sim, start + 1500ms);
    EXPECT_EQ(slurp(path), one);
    tel.frame(0.02f, *sim, start + 2100ms);
    EXPECT_EQ(slurp(path), one + Telemetry::line(sim->t, 2 / 1.1, 0.02f, *sim));
}

TEST_F(TelemetryFile, ASecondRunEmptiesTheFile)
{
    std::ofstream(path) << "old run\n";
    Telemetry tel(path);
    EXPECT_EQ(slurp(path), "");
}

TEST_F(TelemetryFile, AFileThatCannotBeOpenedDropsTheLines)
{
    Telemetry tel(std::filesystem::path("/nonexistent-folder/telemetry.log"));
    EXPECT_FALSE(tel.isOpen());
    auto start = Telemetry::Clock::now();
    tel.restartClock(start);
    tel.frame(0.016f, *sim, start + 2s); // computed and dropped, no crash
}

} // namespace
