/*
 * Checks how melody notes are cut, pitched and laid onto a shared node group, by comparing exact
 * samples. Notes pass from `voices` into nodes of the group, and the fixture's render then pulls
 * the mix out block by block. The group also holds the drum players' nodes, so the tests watch
 * both sides of that border.
 */
#include <gtest/gtest.h>

#include <vector>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyVoice.hpp"
#include "VelkCore/Features/Music/Melody/MelodyVoices.hpp"
#include "VelkCore/Features/Music/Playback/NodeGroup.hpp"
#include "VelkCore/Features/Music/Trim/EditRender.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"

using namespace velk;

namespace {

std::shared_ptr<const AudioPCMBuffer> note(std::int64_t frames, float value) {
    auto b = AudioPCMBuffer::makeProcessing(48000, 2, frames);
    b->frameLength = frames;
    std::fill(b->floats.begin(), b->floats.end(), value);
    return std::make_shared<const AudioPCMBuffer>(std::move(*b));
}

// A sawtooth that starts over after 4800 frames. Neighbouring samples differ, so a shifted copy
// does not compare equal.
std::shared_ptr<const AudioPCMBuffer> rising(std::int64_t frames) {
    auto b = AudioPCMBuffer::makeProcessing(48000, 2, frames);
    b->frameLength = frames;
    for (std::int64_t f = 0; f < frames; ++f)
        b->floatChannel(0)[f] = b->floatChannel(1)[f] = float(f % 4800) / 4800.0f - 0.5f;
    return std::make_shared<const AudioPCMBuffer>(std::move(*b));
}

TEST(MelodyVoiceTest, HeadKeepsTheFirstFramesOrTheBufferItself) {
    const auto sound = rising(10);
    // Shared pointers compare by address, so these lengths must return the same buffer, not an
    // equal copy.
    for (const std::int64_t frames : {0, -1, 10, 11}) EXPECT_EQ(MelodyVoice::head(sound, frames), sound) << frames;
    const auto three = MelodyVoice::head(sound, 3);
    ASSERT_EQ(three->frameLength, 3);
    EXPECT_EQ(three->floatChannel(1)[2], sound->floatChannel(1)[2]);
}

TEST(MelodyVoiceTest, PitchingAheadRendersOnlyWhatTheSecondsNeed) {
    const auto sound = rising(480'000);
    EXPECT_EQ(MelodyVoice::pitched(sound, 0, 1.0), sound);
    const auto octave = MelodyVoice::pitched(sound, 12, 1.0);
    SampleEdit edit;
    edit.speedSemitones = 12;
    // An octave up reads the source twice as fast: one second needs 96,000 frames, and the
    // expected head takes three more. Halved, 96,003 gives 48,001.
    const auto expected = EditRender::apply(MelodyVoice::head(sound, 96'003), edit);
    ASSERT_EQ(octave->frameLength, expected->frameLength);
    EXPECT_EQ(octave->frameLength, 48'001);
    EXPECT_EQ(octave->floats, expected->floats);
    // Without a limit the whole sound is pitched.
    EXPECT_EQ(MelodyVoice::pitched(sound, 12)->frameLength, 240'000);
}

// The melody's voices after the drum players, as the sequencer lays them out.
class MelodyVoicesTest : public ::testing::Test {
protected:
    std::vector<float> render(int frames) {
        std::vector<float> left(static_cast<std::size_t>(frames), 0.0f);
        std::vector<float> right(left.size(), 0.0f);
        for (int done = 0; done < frames; done += 256) {
            const int n = std::min(256, frames - done);
            group.render(left.data() + done, right.data() + done, n, rendered);
            rendered += n;
        }
        return left;
    }

    // Declared before `voices`, which is built from it. Eight drum nodes come first, then four
    // tracks of four voices: 8 + 16 = 24.
    NodeGroup group{24};
    MelodyVoices voices{group, 8};
    std::int64_t rendered = 0;
};

// Track 1 has four voices, so the note at frame 400 takes the node of the first. The mix goes from
// 1+2+4+8 = 15 to 2+4+8+16 = 30.
TEST_F(MelodyVoicesTest, AFifthOverlappingNoteCutsTheFirstAtItsOwnStart) {
    // Each note its own power of two, so the mix shows which sound.
    for (int k = 0; k < 5; ++k) voices.schedule(note(1000, float(1 << k)), 1, 100 * k);
    const auto left = render(1000);
    EXPECT_EQ(left[350], 15.0f);
    EXPECT_EQ(left[399], 15.0f);
    EXPECT_EQ(left[400], 30.0f);
    EXPECT_EQ(left[999], 30.0f);
}

TEST_F(MelodyVoicesTest, ATrackOutsideTheFourPlaysNothing) {
    for (const int track : {4, -1}) voices.schedule(note(100, 1), track, 0);
    const auto left = render(256);
    EXPECT_EQ(*std::max_element(left.begin(), left.end()), 0.0f);
    EXPECT_EQ(group.heldBuffers(), 0);
}

TEST_F(MelodyVoicesTest, TheMixFollowsTheMelodysTracks) {
    MelodyPattern melody;
    ASSERT_TRUE(melody.addTrack(1, "lead", 60));
    ASSERT_TRUE(melody.addTrack(2, "bass", 48));
    melody.tracks[0].volume = 0.75f;
    melody.tracks[1].muted = true;
    // Preset to 0.5, so the zeros for the muted track and the two missing ones must come from
    // setMix.
    for (int n = 0; n < 24; ++n) group.setNodeVolume(n, 0.5f);
    voices.setMix(melody);
    for (int t = 0; t < 4; ++t)
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(group.nodeVolume(voices.node(t, v)), t == 0 ? 0.75f : 0.0f) << t << " " << v;
    // The drum players' volumes are their own.
    EXPECT_EQ(group.nodeVolume(7), 0.5f);
    EXPECT_EQ(voices.node(2, 0), 16);
}

}  // namespace
