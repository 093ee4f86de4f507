// `velkdev app --diagnostics` end to end: the text Copy Diagnostics copies.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Indexes a folder into a new library and then reads the diagnostics text from the app command on
// that library. The text has to give counts without revealing folder names, and has to be absent
// when it is not asked for.
TEST(VelkdevDiagnosticsTest, AppReportsTheCopiedDiagnostics) {
    test::TempDir dir{"velkdev-diagnostics"};
    const auto sounds = dir / "My Samples" / "Drum Loops";
    // The folder stays empty, hence 0 files in 1 folder below.
    std::filesystem::create_directories(sounds);
    const auto data = (dir / "data").string();
    ASSERT_EQ(test::runVelkdev({"index", sounds.string(), "--library", data}).status, 0);

    const auto ran = test::runVelkdev({"app", "--library", data, "--wait", "idle", "--diagnostics"});
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    ASSERT_TRUE(ran.lines[0].contains("diagnostics")) << ran.lines[0].dump();
    const auto text = ran.lines[0]["diagnostics"].get<std::string>();
    EXPECT_TRUE(text.starts_with("Tessmere diagnostics\n")) << text;
    EXPECT_NE(text.find("\n- 0 files, 0 field recordings, in 1 folders\n"), std::string::npos) << text;
    // The words are looked for one by one, so that even part of a folder's name in the text fails
    // the test.
    for (const char* folder : {"Samples", "Drum", "Loops"}) EXPECT_EQ(text.find(folder), std::string::npos) << text;

    const auto without = test::runVelkdev({"app", "--library", data, "--wait", "idle"});
    ASSERT_EQ(without.lines.size(), 1u);
    EXPECT_FALSE(without.lines[0].contains("diagnostics"));
}

}  // namespace
}  // namespace velk
