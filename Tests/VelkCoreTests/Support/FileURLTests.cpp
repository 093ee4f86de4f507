/*
 * Checks the conversion between absolute paths and file addresses in both directions, then the
 * addresses that decoding turns down.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "VelkCore/Support/Files/FileURL.hpp"

namespace velk {
namespace {

TEST(FileURLTest, PathsAndTheirAddresses) {
    struct Case {
        std::string path, address;
    };
    const Case cases[] = {
            {"/", "file:///"},
            {"/a/Echo Delay.vst3/", "file:///a/Echo%20Delay.vst3/"},
            {"/a/Echo Delay.vst3", "file:///a/Echo%20Delay.vst3"},
            {"/tmp/100%/x?y#z", "file:///tmp/100%25/x%3Fy%23z"},
            {"/M\xC3\xBCsik/~k_e-y.wav", "file:///M%C3%BCsik/~k_e-y.wav"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileURL::encode(c.path), c.address);
        // Path comparison tells "/a/x/" from "/a/x", so a lost trailing slash would fail here.
        EXPECT_EQ(FileURL::decode(c.address), std::filesystem::path(c.path)) << c.address;
    }
    EXPECT_THROW(FileURL::encode("relative/x"), std::invalid_argument);
}

TEST(FileURLTest, OnlyAbsoluteFileAddressesRead) {
    // Decoding takes more than encoding writes: the host localhost, lower-case hex digits, and
    // %2F, which becomes a real separator.
    EXPECT_EQ(FileURL::decode("file://localhost/a%2Fb"), std::filesystem::path("/a/b"));
    EXPECT_EQ(FileURL::decode("file:///a/%c3%bc"), std::filesystem::path("/a/\xC3\xBC"));
    for (const char* refused : {"", "file:", "file:/a", "file://host/a", "http:///a", "file:///a%2", "file:///a%zz",
                                "file:///a%00b", "file:///a b", "file:///a?q", "/a"}) {
        // A refused address gives an empty result, whereas encoding a relative path throws.
        EXPECT_EQ(FileURL::decode(refused), std::nullopt) << refused;
    }
}

}  // namespace
}  // namespace velk
