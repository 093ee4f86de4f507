#include <gtest/gtest.h>

#include "VelkCore/Support/Text/TagKey.hpp"

using velk::tagKey;

TEST(TagKey, FullUnicodeLowercaseAfterNFC) {
    EXPECT_EQ(tagKey("CAFÉ"), "café");
    EXPECT_EQ(tagKey("CAFE\xCC\x81"), "café");  // E + combining acute composes first
    EXPECT_NE(tagKey("Café"), tagKey("cafe"));   // accents are not folded
    EXPECT_EQ(tagKey("  Kick 808 "), "  kick 808 ");
    EXPECT_EQ(tagKey("İSTANBUL"), "i̇stanbul");  // the full mapping, not a Turkish one
    EXPECT_EQ(tagKey("ΣΟΦΟΣ"), "σοφος");       // final sigma
    EXPECT_EQ(tagKey("bad\xFF"), "bad\xEF\xBF\xBD");
    EXPECT_EQ(tagKey(""), "");
}
