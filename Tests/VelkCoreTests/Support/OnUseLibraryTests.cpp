// Libraries opened at their first use: what a missing library or function
// tells the user, and a table filled from a library that is there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "VelkCore/Support/Libraries/OnUseLibrary.hpp"

namespace velk {
namespace {

using ::testing::HasSubstr;

TEST(OnUseLibrary, AMissingLibraryOrFunctionIsNamedInTheSentence) {
    onUse::Opening missing = onUse::open("libvelk-never-installed.so.7", "The test library");
    EXPECT_EQ(missing.handle, nullptr);
    EXPECT_THAT(missing.problem, HasSubstr("The test library libvelk-never-installed.so.7 could not be opened ("));
    EXPECT_THAT(missing.problem, HasSubstr("Install it to use this."));

    onUse::Opening zlib = onUse::open("libz.so.1", "The compression library");
    ASSERT_NE(zlib.handle, nullptr);
    EXPECT_TRUE(zlib.problem.empty());
    EXPECT_EQ(onUse::find(zlib, "velk_no_such_function"), nullptr);
    EXPECT_EQ(zlib.problem, "The compression library libz.so.1 has no velk_no_such_function: it is older than this "
                            "program needs.");
    // The first missing function is the one the sentence keeps.
    EXPECT_EQ(onUse::find(zlib, "velk_another"), nullptr);
    EXPECT_THAT(zlib.problem, HasSubstr("velk_no_such_function"));
}

namespace zlibtable {
#define VELK_TEST_ZLIB_FUNCTIONS(X) X(crc32) X(zlibVersion)
VELK_ON_USE_LIBRARY(VELK_TEST_ZLIB_FUNCTIONS, "libz.so.1", "The compression library")
}  // namespace zlibtable

TEST(OnUseLibrary, TheForwardersCallTheOpenedLibrary) {
    ASSERT_NE(zlibtable::calls(), nullptr);
    const unsigned char bytes[] = "123456789";
    // The check value of CRC-32 over "123456789".
    EXPECT_EQ(zlibtable::crc32(0ul, bytes, 9u), 0xCBF43926ul);
    EXPECT_EQ(std::string(zlibtable::zlibVersion()), std::string(::zlibVersion()));
}

}  // namespace
}  // namespace velk
