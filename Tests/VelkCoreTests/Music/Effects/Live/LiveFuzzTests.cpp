/*
 * Feeds damaged live messages to a checker and expects it to find no broken rule. Well-formed seed
 * streams are first cut at every length and then changed at random by a few bytes at a time. The
 * seeds fill in many optional fields, so that the damage reaches deep into the readers and is not
 * stopped at the first byte.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TestSupport/LiveChecks.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveCommand.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveStatus.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveWire.hpp"

namespace velk {
namespace {

// Gives an empty string when no rule was broken, otherwise the fault found.
std::string liveFaultOf(const std::string& bytes) {
    return test::liveBytesFault(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Streams that reach every record and every field the readers know.
std::vector<std::string> liveSeeds() {
    const std::string token = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    VST3LiveCommand play(VST3LiveCommand::Operation::play);
    play.requestID = token;
    play.source = "/samples/kick drum.wav";
    SampleEdit edit;
    edit.gainDB = -3;
    edit.lowPassHz = 2000;
    play.trim = SampleTrim(0.5, 2, 0.1, edit);
    play.sampleID = 42;
    play.effectID = token;
    EffectSlot slot;
    slot.id = token;
    slot.plugin = {"/p/Echo.vst3", "ABCD", "Echo", PluginKind::effect};
    slot.parameters = {{7, "Mix", 0.25, 0}, {8, "Time", 1, 4}};
    slot.componentState = std::vector<std::uint8_t>{1, 2, 3, 4, 5};
    play.chain = EffectChain{slot};
    play.startAt = 1.25;
    play.loops = true;
    const VST3LiveStatus status{token, token, 9, 2.5, EffectChain{slot}, "Nothing plays."};
    // The first seed holds what a host sends, the second what the client sends. The third is a
    // bare command without its frame, so that damage falls on the content alone.
    return {
        VST3LiveWire::frame(VST3LiveHello{token}) + VST3LiveWire::frame(status) + VST3LiveWire::frame(VST3LiveStatus{}),
        VST3LiveWire::frame(play) + VST3LiveWire::frame(VST3LiveCommand(VST3LiveCommand::Operation::closeEditor)),
        play.encoded(),
    };
}

TEST(LiveFuzz, CutAndMutatedStreamsKeepEveryRule) {
    // Fixed seed and a fixed number of cases, so a run on any machine sees the same bytes.
    std::mt19937 random(20261219);
    for (const std::string& seed : liveSeeds()) {
        // Runs from the empty stream up to and including the whole seed, which must pass as well.
        for (std::size_t n = 0; n <= seed.size(); ++n) ASSERT_EQ(liveFaultOf(seed.substr(0, n)), "") << "cut at " << n;
        for (int round = 0; round < 1500; ++round) {
            std::string mutated = seed;
            // Between one and four edits, each made on the result of the one before.
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits; ++e) {
                const std::size_t at = random() % mutated.size();
                switch (random() % 6) {
                    case 0: mutated[at] = static_cast<char>(random()); break;
                    case 1: mutated[at] = static_cast<char>(0xFF); break;
                    case 2: mutated[at] = static_cast<char>(mutated[at] ^ (1 << (random() % 8))); break;
                    case 3: mutated.insert(at, 1, static_cast<char>(random())); break;
                    case 4: mutated[at] = "{}[]\",:0-e.n\\"[random() % 13]; break;
                    // Puts in one of 13 characters that mean something in JSON, which upsets the
                    // structure more often than a random byte does.
                    default: mutated.erase(at, 1 + random() % 3); break;
                }
                // The next edit takes a remainder by the size, so the text must never become
                // empty.
                if (mutated.empty()) mutated = "{";
            }
            ASSERT_EQ(liveFaultOf(mutated), "") << "round " << round;
        }
    }
}

}  // namespace
}  // namespace velk
