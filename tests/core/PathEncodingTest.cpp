/*
 * Checks that PathEncoding turns a path's bytes into plain ASCII and back, and refuses broken
 * escapes.
 */
#include "Korvel/core/PathEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

TEST(PathEncoding, RoundTripsAnyBytes)
{
    for (std::string p : {std::string("/home/u/Escritorio/plain.txt"), std::string("/d/it's \"odd\" & $(rm -rf x) name.txt"),
                          std::string("/d/100% sure?#.txt"), std::string("/d/caf\xC3\xA9 \xFF.txt"), std::string("/d/tab\there\nnl")}) {
        std::string e = PathEncoding::encode(p);
        // Byte 0xFF is not valid UTF-8, yet it must come out as an escape too; the slash stays as
        // it is.
        EXPECT_EQ(e.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~/%"), std::string::npos) << e;
        EXPECT_EQ(PathEncoding::decode(e), p);
    }
    EXPECT_EQ(PathEncoding::encode("/a b/c&d"), "/a%20b/c%26d");
    // A cut-off escape and one with non-hex digits give no value.
    EXPECT_EQ(PathEncoding::decode("/a%2"), std::nullopt);
    EXPECT_EQ(PathEncoding::decode("/a%zz"), std::nullopt);
}

} // namespace
} // namespace korvel
