/*
 * Checks the built-in table of demo sounds: its size, its paths, its roles, which rows carry a
 * category, and the MIDI note a row yields. The tests read the shared table through sounds() and
 * find() and leave it unchanged, so their order does not matter. Role names are checked apart from
 * the table, by turning text into a role and a role into text and back.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "VelkCore/Features/Demo/DemoSounds.hpp"

namespace velk {
namespace {

using DemoSounds::Role;

TEST(DemoSoundsTest, TableHoldsOneHundredDistinctPathsWithTheRoleCounts) {
    const auto& table = DemoSounds::sounds();
    ASSERT_EQ(table.size(), 100u);
    // The set drops duplicates, so its size of 100 further down proves that no path occurs twice.
    std::set<std::string> paths;
    std::map<Role, int> byRole;
    for (const auto& sound : table) {
        paths.insert(sound.path);
        ++byRole[sound.role];
        EXPECT_TRUE(sound.path.ends_with(".wav")) << sound.path;
    }
    EXPECT_EQ(paths.size(), 100u);
    // byRole gains a key only when a role is met, so a missing or an unexpected role breaks the
    // equality just as a wrong count does.
    const std::map<Role, int> expected = {{Role::kick, 12},  {Role::snare, 10}, {Role::hiHat, 10}, {Role::percussion, 11},
                                          {Role::bass, 13},  {Role::keys, 13},  {Role::pad, 10},   {Role::synth, 13},
                                          {Role::texture, 5}, {Role::loop, 3}};
    EXPECT_EQ(byRole, expected);
    // The first twenty rows are the ten style-0 families.
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(table[i].style, 0) << table[i].path;
    EXPECT_EQ(table[20].path, "Drums/Deep Kick 01.wav");
    EXPECT_EQ(table.back().path, "Loops/Drum Loop 140 BPM.wav");
}

TEST(DemoSoundsTest, OnlyTheTwoCongasCarryACategory) {
    std::set<std::string> categorised;
    for (const auto& sound : DemoSounds::sounds())
        if (sound.category) {
            EXPECT_EQ(*sound.category, "Percussion");
            categorised.insert(sound.path);
        }
    EXPECT_EQ(categorised, (std::set<std::string>{"Drums/Conga 01.wav", "Drums/Conga 02.wav"}));
}

TEST(DemoSoundsTest, MidiNotesOfMelodicSoundsOnly) {
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"Keys/Velvet Keys C.wav", 48},    {"Bass/Analog Bass C.wav", 36}, {"Pads/Airy Pad B.wav", 47},
        {"Synths/Lead Synth B.wav", 59},   {"Drums/Studio Kick 02.wav", std::nullopt},
        {"Textures/Dark Drone.wav", std::nullopt}, {"Loops/Drum Loop 90 BPM.wav", std::nullopt},
    };
    for (const auto& [path, note] : cases) {
        const auto* sound = DemoSounds::find(path);
        // A fatal assertion, because the next line dereferences the pointer.
        ASSERT_NE(sound, nullptr) << path;
        EXPECT_EQ(sound->midiNote(), note) << path;
    }
    // A negative pitch wraps within the octave instead of dropping below it: bass C is 36, so -1
    // gives 36 + 11 = 47 and not 35.
    DemoSounds::Sound negative{"x.wav", Role::bass, 0, -1, std::nullopt};
    EXPECT_EQ(negative.midiNote(), 47);  // -1 is B
}

TEST(DemoSoundsTest, RolesReadFromTheirExactNames) {
    const std::vector<std::pair<std::string, std::optional<Role>>> cases = {
        {"hiHat", Role::hiHat}, {"HiHat", std::nullopt}, {"hihat", std::nullopt},
        {"loop", Role::loop},   {"", std::nullopt},      {"kick ", std::nullopt},
    };
    for (const auto& [text, role] : cases) EXPECT_EQ(DemoSounds::roleFrom(text), role) << text;
    for (const auto role : DemoSounds::allRoles()) EXPECT_EQ(DemoSounds::roleFrom(DemoSounds::name(role)), role);
    EXPECT_EQ(DemoSounds::allRoles().size(), 10u);
}

}  // namespace
}  // namespace velk
