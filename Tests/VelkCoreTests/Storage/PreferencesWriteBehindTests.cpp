// The settings file written behind: a burst of changes is one write once
// the changes stop, and nothing waiting is lost at quit.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

TEST(PreferencesWriteBehind, ABurstOfChangesIsWrittenOnceWhenItStops) {
    test::TempDir dir;
    const fs::path file = dir / "preferences.json";
    ManualMainQueue queue;
    JSONFilePreferences prefs(file);
    prefs.writeBehind(queue, milliseconds(500));

    // A slider drag: 200 moves, 10 ms apart.
    for (int move = 1; move <= 200; ++move) {
        prefs.set("drum.volume", move / 200.0);
        queue.advance(milliseconds(10));
        ASSERT_FALSE(fs::exists(file)) << move;
    }
    EXPECT_EQ(prefs.number("drum.volume"), 1.0);
    queue.advance(milliseconds(489));
    EXPECT_FALSE(fs::exists(file));
    queue.advance(milliseconds(1));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(JSONFilePreferences(file).number("drum.volume"), 1.0);

    // Nothing else was waiting: no second write.
    fs::remove(file);
    queue.advance(milliseconds(10'000));
    EXPECT_FALSE(fs::exists(file));
}

TEST(PreferencesWriteBehind, WhatWaitsIsWrittenAtQuit) {
    test::TempDir dir;
    const fs::path file = dir / "preferences.json";
    ManualMainQueue queue;
    {
        JSONFilePreferences prefs(file);
        prefs.writeBehind(queue, milliseconds(500));
        prefs.set("drum.volume", 0.25);
        prefs.writeAtOnce();
        EXPECT_EQ(JSONFilePreferences(file).number("drum.volume"), 0.25);
        // Written as they come from now on; the queue may already be gone.
        prefs.set("drum.volume", 0.5);
        EXPECT_EQ(JSONFilePreferences(file).number("drum.volume"), 0.5);

        prefs.writeBehind(queue, milliseconds(500));
        prefs.remove("drum.volume");
        EXPECT_EQ(JSONFilePreferences(file).number("drum.volume"), 0.5);
    }
    EXPECT_FALSE(JSONFilePreferences(file).contains("drum.volume"));
    // The turns of changes made before the settings went find them gone.
    queue.advance(milliseconds(1000));
    EXPECT_FALSE(JSONFilePreferences(file).contains("drum.volume"));
}

}  // namespace
}  // namespace velk
