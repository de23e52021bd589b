#pragma once
// Archives of 200 files killed at random moments, for the short test and its long version.

#include <cstddef>

namespace korvel::testing {

// Makes 200 files on the desktop of the current TempHome, archives them in child processes killed
// after random delays (`kills` rounds, seeded), checks everything after each kill
// (expectWholeAfterKill), and finally lets one child finish: all 200 archived, 200 rows.
// `otherDisk`: the archive on /dev/shm, so that the moves are copies.
void killRounds(int kills, unsigned seed, bool otherDisk);

} // namespace korvel::testing
