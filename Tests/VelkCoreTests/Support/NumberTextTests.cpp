#include <gtest/gtest.h>

#include <limits>

#include "TestSupport/ScopedLocale.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

using namespace velk;

TEST(NumberText, FixedFormatsIgnoreTheProcessLocale) {
    // A comma-decimal locale must not leak into fixed formats.
    const test::ScopedNumericLocale german;
    EXPECT_EQ(NumberText::fixed(120.0, 3), "120.000");
    EXPECT_EQ(NumberText::fixed(-0.0625, 2), "-0.06");
    EXPECT_EQ(NumberText::signedFixed(1.25, 1), "+1.2");
    EXPECT_EQ(NumberText::signedFixed(-3.0, 1), "-3.0");
    EXPECT_EQ(NumberText::shortest(0.1), "0.1");
}

TEST(NumberText, PaddedIntegers) {
    EXPECT_EQ(NumberText::padded(3, 2), "03");
    EXPECT_EQ(NumberText::padded(123, 2), "123");
    EXPECT_EQ(NumberText::padded(-4, 3), "-04");
    EXPECT_EQ(NumberText::padded(-3, 2), "-3");
    EXPECT_EQ(NumberText::padded(std::numeric_limits<std::int64_t>::min(), 2), "-9223372036854775808");
}

TEST(NumberText, ParsingRejectsAnythingButAWholeNumber) {
    EXPECT_EQ(NumberText::parseInt("+42"), 42);
    EXPECT_EQ(NumberText::parseInt("-7"), -7);
    for (const char* bad : {"", "+", "4 2", " 42", "42 ", "4.2", "abc", "+-1", "99999999999999999999"})
        EXPECT_FALSE(NumberText::parseInt(bad).has_value()) << bad;
    EXPECT_DOUBLE_EQ(*NumberText::parseDouble("120.5"), 120.5);
    EXPECT_FALSE(NumberText::parseDouble("120,5").has_value());
}
