// How a headless mode picks its Qt platform from the environment: a reachable display is used, an
// unreachable one falls back to offscreen with one warning, a chosen platform is kept.

#include "Korvel/app/HeadlessApp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace korvel;

namespace {

struct PlatformCase {
    const char* qt;
    const char* display;
    const char* wayland;
    bool reachable;
    std::optional<std::string> platform;
    bool warns;
};

class HeadlessPlatform : public ::testing::TestWithParam<PlatformCase> {};

bool reachableYes(const std::string&) { return true; }
bool reachableNo(const std::string&) { return false; }

TEST_P(HeadlessPlatform, Chooses)
{
    const auto& c = GetParam();
    auto choice = HeadlessApp::choosePlatform(c.qt, c.display, c.wayland, c.reachable ? &reachableYes : &reachableNo);
    EXPECT_EQ(choice.platform, c.platform);
    EXPECT_EQ(choice.warning.has_value(), c.warns);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadlessPlatform, ::testing::Values(
    PlatformCase { nullptr, nullptr, nullptr, false, "offscreen", false },
    PlatformCase { nullptr, "", "", false, "offscreen", false },
    PlatformCase { nullptr, ":0", nullptr, true, std::nullopt, false },
    PlatformCase { nullptr, ":0", nullptr, false, "offscreen", true },
    PlatformCase { "xcb", ":0", nullptr, false, std::nullopt, false },
    PlatformCase { nullptr, nullptr, "wayland-0", false, std::nullopt, false }));

} // namespace
