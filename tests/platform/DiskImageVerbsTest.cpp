// The device names the disk-image tool reads out of its own arguments and out of udisksctl's answers.

#include "Korvel/platform/DiskImageVerbs.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

// The whole text has to fit: the device prefix, at least one digit and, optionally, a p with
// digits of its own. The partition part is cut off, so /dev/loop12p1 gives /dev/loop12, while a p
// without digits or any trailing letter gives nothing.
TEST(DiskImageVerbs, LoopDevicesAndTheirPartitionsNameTheLoopDevice)
{
    struct Case {
        const char* given;
        std::optional<std::string> loop;
    } cases[] = {
        { "/dev/loop3", "/dev/loop3" },
        { "/dev/loop12p1", "/dev/loop12" },
        { "/dev/loop0p15", "/dev/loop0" },
        { "/dev/loop", std::nullopt },
        { "/dev/loopp1", std::nullopt },
        { "/dev/loop3p", std::nullopt },
        { "/dev/loop3x", std::nullopt },
        { "/dev/loop3p1x", std::nullopt },
        { "/dev/sda1", std::nullopt },
        { "x/dev/loop3", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiskImageVerbs::loopDevice(c.given), c.loop) << c.given;
}

// The image path may itself contain the word that comes before the device, as in the second case,
// so the first match is not enough. The final full stop and the newline are not part of the device
// name, and a name without a number gives nothing.
TEST(DiskImageVerbs, TheMappedDeviceIsReadFromUdisksAnswer)
{
    struct Case {
        const char* answer;
        std::optional<std::string> device;
    } cases[] = {
        { "Mapped file /tmp/a.img as /dev/loop7.\n", "/dev/loop7" },
        { "Mapped file /tmp/b as x.img as /dev/loop12.", "/dev/loop12" },
        { "Mapped file /tmp/c.img as /dev/loopX.", std::nullopt },
        { "Error setting up loop device", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiskImageVerbs::mappedDevice(c.answer), c.device) << c.answer;
}

} // namespace
} // namespace korvel
