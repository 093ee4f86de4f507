/*
 * Checks the conversion between frequencies, MIDI note numbers and names, and the equality of the
 * measured sound values. Frequencies outside the range give no note, whereas note numbers outside
 * it are clamped when named.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VelkCore/Model/Records/SoundDescriptors.hpp"

using namespace velk;

TEST(NoteNames, MidiNotesInsideTheOpenRangeOnly) {
    EXPECT_EQ(NoteNames::midiNote(440), 69);
    // Both ends are excluded: exactly 20 and exactly 8000 Hz give no note.
    EXPECT_EQ(NoteNames::midiNote(20), std::nullopt);
    EXPECT_EQ(NoteNames::midiNote(8000), std::nullopt);
    EXPECT_EQ(NoteNames::midiNote(std::nan("")), std::nullopt);
    // Halfway between A4 and A#4 rounds up.
    EXPECT_EQ(NoteNames::midiNote(440.0 * std::pow(2.0, 0.5 / 12.0)), 70);
    EXPECT_EQ(NoteNames::nameForHz(261.63), "C4");
    EXPECT_EQ(NoteNames::nameForHz(10), std::nullopt);
}

TEST(NoteNames, NamesClampToTheMidiRange) {
    EXPECT_EQ(NoteNames::name(60), "C4");
    EXPECT_EQ(NoteNames::name(69), "A4");
    EXPECT_EQ(NoteNames::name(0), "C-1");
    EXPECT_EQ(NoteNames::name(127), "G9");
    // -5 is clamped to 0 before naming. The octave is note / 12 - 1, so 0 gives C-1 and 60 gives
    // C4.
    EXPECT_EQ(NoteNames::name(-5), "C-1");
    EXPECT_EQ(NoteNames::name(61), "C#4");
}

TEST(NoteNames, BlackKeysAlsoForNegativeNotes) {
    // The remainder in C++ keeps the sign, so -11 % 12 is -11. It must be brought to 1, which is
    // C#, before the key is looked up.
    EXPECT_TRUE(NoteNames::isBlackKey(-11));
    EXPECT_TRUE(NoteNames::isBlackKey(61));
    EXPECT_FALSE(NoteNames::isBlackKey(60));
    EXPECT_FALSE(NoteNames::isBlackKey(-12));
}

TEST(SoundDescriptors, EqualityIsFieldByField) {
    const SoundDescriptors a{-20, -3, 17, 1500, true, 120.0, 0.8, 440.0, "A4"};
    SoundDescriptors b = a;
    EXPECT_EQ(a, b);
    b.bpm.reset();
    EXPECT_NE(a, b);
    SoundDescriptors nanA = a;
    nanA.loudnessDB = std::numeric_limits<double>::quiet_NaN();
    const SoundDescriptors nanB = nanA;
    // NaN is not equal to itself, so even an exact copy compares as different.
    EXPECT_NE(nanA, nanB);
}
