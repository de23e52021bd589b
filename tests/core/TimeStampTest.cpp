#include "Korvel/core/TimeStamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace korvel {
namespace {

// Sets TZ for the test (POSIX form, so that no zone database is needed) and restores it.
class ZoneForTest {
public:
    explicit ZoneForTest(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneForTest()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

TEST(TimeStamp, UtcCarriesTheZoneAndLocalTimeDoesNot)
{
    ZoneForTest zone("XYZ-1"); // one hour east of UTC
    EXPECT_EQ(TimeStamp::utc(1766117120), "2025-12-19T04:05:20Z");
    EXPECT_EQ(TimeStamp::local(1766117120), "2025-12-19T05:05:20");
    EXPECT_EQ(TimeStamp::utc(0), "1970-01-01T00:00:00Z");
}

} // namespace
} // namespace korvel
