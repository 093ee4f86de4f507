#include <gtest/gtest.h>

#include "VelkCore/Support/Text/TagName.hpp"

using namespace velk;

TEST(TagKey, FullUnicodeLowercaseAfterNFC) {
    EXPECT_EQ(TagName::key("CAFÉ"), "café");
    EXPECT_EQ(TagName::key("CAFE\xCC\x81"), "café");  // E + combining acute composes first
    EXPECT_NE(TagName::key("Café"), TagName::key("cafe"));   // accents are not folded
    EXPECT_EQ(TagName::key("  Kick 808 "), "  kick 808 ");
    EXPECT_EQ(TagName::key("İSTANBUL"), "i̇stanbul");  // the full mapping, not a Turkish one
    EXPECT_EQ(TagName::key("ΣΟΦΟΣ"), "σοφος");       // final sigma
    EXPECT_EQ(TagName::key("bad\xFF"), "bad\xEF\xBF\xBD");
    EXPECT_EQ(TagName::key(""), "");
}
