#include <gtest/gtest.h>

#include <string>

#include "VelkCore/Support/Files/FileName.hpp"

using namespace velk;

namespace {
std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

struct TextCase {
    std::string text, expected;
};
}  // namespace

TEST(FileName, Sanitize) {
    const TextCase cases[] = {
        {"a/b:c\\d", "a-b-c-d"},
        {"..hidden..", "hidden"},
        {" spaced ", " spaced "},
        {"tab\there", "tab-here"},
        {"zero\u200Bwidth", "zero-width"},  // format characters are control characters too
        {"caf\u00e9", "caf\u00e9"},
        {std::string("bad\xff") + "byte", "bad\ufffdbyte"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(FileName::sanitize(c.text), c.expected) << c.text;
}

TEST(FileName, BaseName) {
    const TextCase cases[] = {
        {"  Kick/Snare:Mix\x07  ", "Kick-Snare-Mix-"},
        {" . .. . ", "Joined"},
        {"", "Joined"},
        {"\n..Loop..\n", "Loop"},
        {repeated("a", 150), repeated("a", 100)},
        // 100 characters of 3 bytes: the byte limit stops at 80.
        {repeated("\u20ac", 100), repeated("\u20ac", 80)},
        // A cut that leaves a trailing space or dot loses it.
        {repeated("a", 99) + " b", repeated("a", 99)},
        {repeated("a", 99) + ".b", repeated("a", 99)},
        // A user-perceived character is never split: e + combining acute counts once.
        {repeated("e\u0301", 120), repeated("e\u0301", 80)},
        // A 4-byte emoji that would pass 240 bytes ends the stem before it.
        {repeated("a", 238) + "\U0001F600", repeated("a", 100)},
        {repeated("\u20ac", 79) + "ab\U0001F600", repeated("\u20ac", 79) + "ab"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(FileName::baseName(c.text, "Joined"), c.expected) << c.text;
}

TEST(FileName, Numbered) {
    EXPECT_EQ(FileName::numbered("Take", 3), "Take 03.wav");
    EXPECT_EQ(FileName::numbered("Take", 7), "Take 07.wav");
    EXPECT_EQ(FileName::numbered("Take", 123), "Take 123.wav");
}

TEST(FileName, FilesystemPath) {
    EXPECT_EQ(filesystemPath("/Volumes/Drive/"), "/Volumes/Drive");
    EXPECT_EQ(filesystemPath("/Volumes/Drive"), "/Volumes/Drive");
    EXPECT_EQ(filesystemPath("/"), "/");
    EXPECT_EQ(filesystemPath("/a//"), "/a/");  // only one "/" is dropped
    EXPECT_EQ(filesystemPath(std::filesystem::path("/home/u/Samples/")), "/home/u/Samples");
    EXPECT_EQ(filesystemPath(std::string("a/")), "a");
}
