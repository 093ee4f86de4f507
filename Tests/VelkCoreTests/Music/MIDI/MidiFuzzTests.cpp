/*
 * Feeds the MIDI reader damaged versions of three built files and expects the same empty fault
 * text for every one. Each seed is first cut at every length from nothing to whole, then copied
 * and edited at random 1500 times. One generator runs through the seeds in order, so adding a seed
 * or a draw changes the bytes of the cases after it.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TestSupport/MidiBuilder.hpp"
#include "TestSupport/MidiChecks.hpp"

namespace {

using velk::test::MidiBuilder;
using velk::test::MidiTrackBuilder;

// The span only borrows the string's bytes, so they must outlive the call; the temporary from
// substr does, as it lives to the end of the full expression.
std::string midiFaultOf(const std::string& bytes) {
    return velk::test::midiBytesFault(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Seeds that reach every kind of event the reader knows.
std::vector<std::string> midiSeeds() {
    const auto drums = MidiTrackBuilder()
                           .name(0, "Drums")
                           .tempo(0, 470000)
                           .on(0, 9, 36, 100)
                           .data(0, "\x26\x50")
                           .off(48, 9, 36)
                           .event(0, 0x99, std::string("\x26\x00", 2))
                           .sysex(10, "\x7E\x7F\x09\x01")
                           .event(0, 0xB0, "\x07\x64")
                           .event(0, 0xC0, "\x05")
                           .on(96, 0, 60, 127)
                           .end(96);
    // Pitch 72 is struck twice before a release, 0x0FFFFFFF is the largest value a MIDI
    // variable-length number can hold, and pitch 40 is never released.
    const auto lead = MidiTrackBuilder()
                          .name(0, " Lead\n")
                          .tempo(480, 500000)
                          .on(0, 1, 72, 90)
                          .on(24, 1, 72, 80)
                          .off(24, 1, 72)
                          .off(0x0FFFFFFF, 1, 72)
                          .event(0, 0xE1, std::string("\x00\x40", 2))
                          .on(1, 1, 40, 1)
                          .end();
    return {
        MidiBuilder(0, 96).track(drums).bytes(),
        MidiBuilder(1, 480, 10).track(lead).chunk("XFIL", "junk").track(drums).bytes(),
        MidiBuilder(1, 1).rawChunk("MTrk", 0xFFFFFFF0, lead.bytes()).bytes(),
    };
}

TEST(MidiFuzz, CutAndMutatedFilesKeepEveryRule) {
    // Fixed seed and a fixed number of cases, so a run on any machine sees the same bytes.
    std::mt19937 random(20261219);
    std::size_t cases = 0;
    for (const std::string& seed : midiSeeds()) {
        for (std::size_t n = 0; n <= seed.size(); ++n, ++cases)
            ASSERT_EQ(midiFaultOf(seed.substr(0, n)), "") << "cut at " << n;
        for (int round = 0; round < 1500; ++round, ++cases) {
            std::string mutated = seed;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits; ++e) {
                // The modulo needs a non-empty text, which the check at the end of each edit keeps
                // true.
                const std::size_t at = random() % mutated.size();
                switch (random() % 5) {
                    case 0: mutated[at] = static_cast<char>(random()); break;
                    case 1: mutated[at] = static_cast<char>(0xFF); break;
                    case 2: mutated[at] = static_cast<char>(mutated[at] ^ (1 << (random() % 8))); break;
                    case 3: mutated.insert(at, 1, static_cast<char>(random())); break;
                    // erase stops at the end of the text: with 3 bytes, at 2 and a count of 3, one
                    // byte goes.
                    default: mutated.erase(at, 1 + random() % 3); break;
                }
                if (mutated.empty()) mutated = "M";
            }
            ASSERT_EQ(midiFaultOf(mutated), "") << "round " << round;
        }
    }
    // Three seeds of 1500 rounds give 4500, and each seed adds at least one cut, so a full run
    // always lies above.
    EXPECT_GT(cases, 4500u);
}

}  // namespace
