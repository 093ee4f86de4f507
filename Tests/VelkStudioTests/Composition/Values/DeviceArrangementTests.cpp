/*
 * Checks which sample arrangements a device profile offers, how they are worded, and how the last
 * choice is stored and read back. The stored choice belongs to no device: it is saved as given and
 * judged against a device's profile when read. That split lets one saved pair give different
 * answers for different devices.
 */
#include <gtest/gtest.h>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Values/DeviceArrangement.hpp"

namespace velk {
namespace {

using Arrangement = DeviceArrangement;
using Cases = std::vector<Arrangement::Case>;

// The lists are compared in order, so a new arrangement or a changed sequence shows up here.
// Joining is offered by the Squid Salmple profile but not by Queen of Pentacles, which reads no
// cues.
TEST(DeviceArrangementTest, WhatEachDeviceOffers) {
    EXPECT_EQ(Arrangement::allCases(), (Cases{Arrangement::oneBank, Arrangement::sameChannel, Arrangement::joined}));
    const struct {
        const DeviceProfile& device;
        Cases offered;
    } devices[] = {
        {DeviceProfile::squidSalmple(), {Arrangement::oneBank, Arrangement::sameChannel, Arrangement::joined}},
        {DeviceProfile::queenOfPentacles(), {Arrangement::oneBank, Arrangement::sameChannel}},
        {DeviceProfile::radioMusic(), {Arrangement::oneBank}},
        {DeviceProfile::rample(), {Arrangement::oneBank}},
    };
    for (const auto& d : devices) EXPECT_EQ(Arrangement::available(d.device), d.offered) << d.device.id;

    // Named-file and kit banks offer one order even when the device reads cues.
    DeviceProfile cuedRadio = DeviceProfile::radioMusic();
    // The profile is a local copy, so giving it cues leaves the other rows' profile alone. Cues by
    // themselves must not unlock further arrangements.
    cuedRadio.cues = DeviceProfile::Cues{};
    EXPECT_EQ(Arrangement::available(cuedRadio), Cases{Arrangement::oneBank});
}

// Raw names must survive the trip through rawValue and from, since they are what gets stored. The
// note depends on the device as well: Radio Music gives the same sentence for all three
// arrangements, even those it does not offer.
TEST(DeviceArrangementTest, TitlesNotesAndNames) {
    const struct {
        Arrangement::Case arrangement;
        const char* raw;
        const char* title;
        const char* squidNote;
    } cases[] = {
        {Arrangement::oneBank, "oneBank", "Fill banks in order, a channel each",
         "Fills channels in order, skipping banks that already hold samples."},
        {Arrangement::sameChannel, "sameChannel", "Same channel of following banks",
         "Places each sample on the same channel across following banks, overwriting existing samples."},
        {Arrangement::joined, "joined", "Joined, one file per bank",
         "Joins into as few files as possible (11 seconds max, with cues), one file per bank."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Arrangement::rawValue(c.arrangement), c.raw);
        EXPECT_EQ(Arrangement::from(c.raw), c.arrangement);
        EXPECT_EQ(Arrangement::title(c.arrangement), c.title);
        EXPECT_EQ(Arrangement::note(c.arrangement, DeviceProfile::squidSalmple()), c.squidNote);
        EXPECT_EQ(Arrangement::note(c.arrangement, DeviceProfile::radioMusic()),
                  "Up to 250 files, played alphabetically.");
    }
    // Matching is exact: letter case and a trailing space both count, and an unknown word gives no
    // value instead of a default.
    for (const char* other : {"Joined", "other", "", "oneBank "}) EXPECT_EQ(Arrangement::from(other), std::nullopt);
}

// An unusable arrangement discards the whole choice, whereas an unusable channel falls back to 1.
// Channel 12 on eight slots therefore becomes 1, not 8, and a lone channel without an arrangement
// gives nothing.
TEST(DeviceArrangementTest, RememberedChoiceFitsTheDevice) {
    using Remembered = Arrangement::Remembered;
    const struct {
        const char* name;
        std::optional<std::string> stored;
        std::optional<std::int64_t> channel;
        const DeviceProfile& device;
        std::optional<Remembered> remembered;
    } cases[] = {
        {"nothing stored", std::nullopt, 3, DeviceProfile::squidSalmple(), std::nullopt},
        {"no channel", "sameChannel", std::nullopt, DeviceProfile::squidSalmple(),
         Remembered{Arrangement::sameChannel, 1}},
        {"channel beyond the slots", "sameChannel", 12, DeviceProfile::squidSalmple(),
         Remembered{Arrangement::sameChannel, 1}},
        {"channel 0", "oneBank", 0, DeviceProfile::squidSalmple(), Remembered{Arrangement::oneBank, 1}},
        {"a slot", "sameChannel", 5, DeviceProfile::squidSalmple(), Remembered{Arrangement::sameChannel, 5}},
        {"the last slot", "joined", 8, DeviceProfile::squidSalmple(), Remembered{Arrangement::joined, 8}},
        {"joined where the device reads no cues", "joined", 2, DeviceProfile::queenOfPentacles(), std::nullopt},
        {"another letter case", "Joined", 2, DeviceProfile::squidSalmple(), std::nullopt},
        {"another word", "other", 2, DeviceProfile::squidSalmple(), std::nullopt},
        {"named-file banks, channel 1", "oneBank", 1, DeviceProfile::radioMusic(), Remembered{Arrangement::oneBank, 1}},
    };
    for (const auto& c : cases) {
        // Fresh preferences for each row keep an absent key truly absent; a shared store would
        // leak the previous row's values into the rows that set nothing.
        InMemoryPreferences preferences;
        if (c.stored) preferences.set(Arrangement::arrangementKey, *c.stored);
        if (c.channel) preferences.set(Arrangement::channelKey, *c.channel);
        EXPECT_EQ(Arrangement::remembered(c.device, preferences), c.remembered) << c.name;
    }

    InMemoryPreferences preferences;
    Arrangement::remember(Arrangement::sameChannel, 3, preferences);
    // The keys are written out here instead of using the constants, so renaming a key, which would
    // orphan saved choices, fails the test.
    EXPECT_EQ(preferences.string("squid.arrangement"), "sameChannel");
    EXPECT_EQ(preferences.integer("squid.arrangementChannel"), 3);
    Arrangement::remember(Arrangement::oneBank, 40, preferences);
    // Saving does no range check: 40 is stored unchanged and becomes channel 1 on reading.
    EXPECT_EQ(preferences.integer("squid.arrangementChannel"), 40);
    EXPECT_EQ(Arrangement::remembered(DeviceProfile::squidSalmple(), preferences),
              (Remembered{Arrangement::oneBank, 1}));
    // A choice another device cannot use stays for the next one that can.
    Arrangement::remember(Arrangement::joined, 4, preferences);
    // Reading for a device that cannot join must leave the stored pair untouched, as the following
    // read for the Squid shows.
    EXPECT_EQ(Arrangement::remembered(DeviceProfile::queenOfPentacles(), preferences), std::nullopt);
    EXPECT_EQ(Arrangement::remembered(DeviceProfile::squidSalmple(), preferences),
              (Remembered{Arrangement::joined, 4}));
}

}  // namespace
}  // namespace velk
