// Archives of 200 files killed at twenty random moments, on one disk and across two.
#include "fileops/support/AplicaChild.h"
#include "fileops/support/KillRounds.h"

namespace korvel {
namespace {

TEST(AplicaKilled, TwentyKillsOnOneDisk) { testing::killRounds(20, 20261219, false); }
TEST(AplicaKilled, TwentyKillsAcrossDisks) { testing::killRounds(20, 1219, true); }

} // namespace
} // namespace korvel
