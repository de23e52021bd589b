/*
 * Checks that abbreviateHome replaces a leading home folder with a tilde.
 */
#include "Korvel/core/HomePath.h"

#include <gtest/gtest.h>

namespace {

struct HomeCase {
    const char* path;
    const char* home;
    const char* shown;
};

class HomePath : public ::testing::TestWithParam<HomeCase> {};

TEST_P(HomePath, TildeOnlyAtAFolderBoundary)
{
    EXPECT_EQ(korvel::abbreviateHome(GetParam().path, GetParam().home), GetParam().shown)
        << GetParam().path << " with home " << GetParam().home;
}

// A prefix must end at a folder boundary: /home/alice/x starts with the text /home/al but stays
// whole. A trailing slash is dropped from both arguments, and an empty home or "/" shortens
// nothing.
INSTANTIATE_TEST_SUITE_P(Cases, HomePath, ::testing::Values(
    HomeCase { "/home/al/Archivo", "/home/al", "~/Archivo" },
    HomeCase { "/home/al", "/home/al", "~" },
    HomeCase { "/home/al/Archivo/", "/home/al/", "~/Archivo" },
    HomeCase { "/home/alice/x", "/home/al", "/home/alice/x" },
    HomeCase { "/srv/home/al/x", "/home/al", "/srv/home/al/x" },
    // Only the leading prefix is replaced, never a later occurrence.
    HomeCase { "/home/al/copia/home/al", "/home/al", "~/copia/home/al" },
    HomeCase { "/media/disco", "", "/media/disco" },
    HomeCase { "/media/disco", "/", "/media/disco" }));

} // namespace
