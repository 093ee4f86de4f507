/*
 * Checks how MelodySounds turns a melody and its sample sources into ready buffers on a queue of
 * its own. A fake renderer stands in for reading and pitching: it fills buffers with a number that
 * tells which trim and which transposition made them, and it can hold a read so that a job stays
 * in flight. A test usually calls update(), waits in barrier() and then looks at buffers, job
 * counts and the renderer's records. Those records are shared with the queue's thread, so a test
 * that has not waited may only use the locked calls.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodySounds.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"

using namespace velk;

namespace {

// One value fills the whole buffer, so a test needs to look at floats[0] only.
std::shared_ptr<const AudioPCMBuffer> valued(float value) {
    auto b = AudioPCMBuffer::makeProcessing(48000, 2, 4);
    b->frameLength = 4;
    std::fill(b->floats.begin(), b->floats.end(), value);
    return std::make_shared<const AudioPCMBuffer>(std::move(*b));
}

// Reads a sound as its trim's start (0 untrimmed; nothing for "missing"),
// pitches by adding the semitones, and keeps what it was asked, in order.
// A read can be held until the test lets it go.
class CountingRenderer final : public MelodySounds::Renderer {
public:
    struct Pitch {
        float base;
        std::int64_t semitones;
        std::optional<double> upTo;
    };

    std::shared_ptr<const AudioPCMBuffer> read(const SampleSource& source) override {
        std::unique_lock lock(mutex);
        // The request is recorded before the wait, so readCount() shows a test that the job has
        // started and is being held.
        reads.push_back(source);
        // Waiting gives up the mutex, which lets readCount() and release() run meanwhile.
        wake.wait(lock, [&] { return !holding; });
        if (source.url == "missing") return nullptr;
        return valued(source.trim ? float(source.trim->start) : 0.0f);
    }

    std::shared_ptr<const AudioPCMBuffer> pitched(const std::shared_ptr<const AudioPCMBuffer>& base,
                                                  std::int64_t semitones, std::optional<double> upTo) override {
        const std::lock_guard lock(mutex);
        const float from = base->floats[0];
        pitches.push_back({from, semitones, upTo});
        // The sum names both inputs: a base of 0.25 raised by 2 semitones gives 2.25.
        return valued(from + float(semitones));
    }

    void hold() {
        const std::lock_guard lock(mutex);
        holding = true;
    }
    void release() {
        {
            // The flag changes under the mutex; otherwise a reader could test it, miss the
            // notification and sleep on.
            const std::lock_guard lock(mutex);
            holding = false;
        }
        wake.notify_all();
    }
    std::size_t readCount() {
        const std::lock_guard lock(mutex);
        return reads.size();
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool holding = false;
    std::vector<SampleSource> reads;
    std::vector<Pitch> pitches;
};

MelodyNote at(std::int64_t pitch, double start = 0) {
    MelodyNote note;
    // The start is part of the id, so one pitch at two starts gives two ids.
    note.id = "n" + std::to_string(pitch) + "-" + std::to_string(start);
    note.pitch = pitch;
    note.start = start;
    return note;
}

// A melody of one track per (sample, pitches), all rooted at 60.
MelodyPattern melodyOf(const std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>>& tracks) {
    MelodyPattern melody;
    for (const auto& [sample, pitches] : tracks) {
        MelodyTrack track;
        track.id = "t" + std::to_string(sample);
        track.sampleID = sample;
        double start = 0;
        // The pitches are placed one step apart from 0, in the order given.
        for (const std::int64_t p : pitches) track.notes.push_back(at(p, start++));
        melody.tracks.push_back(track);
    }
    return melody;
}

// The start doubles as the value the fake read returns, so a buffer shows which trim it was made
// from.
SampleSource trimmed(double start) { return {"sound.wav", SampleTrim(start, start + 1, 0)}; }

class MelodySoundsTest : public ::testing::Test {
protected:
    MelodySoundsTest() {
        // The observer notes each finished transposition. It takes its own mutex, as the calls may
        // come from the queue's thread.
        sounds->setReadyObserver([this](MelodySounds::Key key) {
            const std::lock_guard lock(orderMutex);
            order.push_back(key.semitones);
        });
    }

    std::shared_ptr<CountingRenderer> renderer = std::make_shared<CountingRenderer>();
    std::shared_ptr<MelodySounds> sounds = MelodySounds::make(renderer);
    std::mutex orderMutex;
    std::vector<std::int64_t> order;
};

TEST_F(MelodySoundsTest, TranspositionsRenderNearestFirstWithinTheRange) {
    sounds->update(melodyOf({{1, {63, 57, 60, 72, 90, 30}}}), {{1, {"sound.wav"}}});
    sounds->barrier();
    // The offsets from 60 are 3, -3, 0, 12, 30 and -30, the last two limited to 24 and -24. Nearer
    // ones come first, and at equal distance the lower one.
    EXPECT_EQ(order, (std::vector<std::int64_t>{0, -3, 3, 12, -24, 24}));
    // Notes further away than two octaves play the limit's buffer.
    EXPECT_EQ(sounds->buffer(1, 24)->floats[0], 24.0f);
    EXPECT_EQ(sounds->buffer(1, -24)->floats[0], -24.0f);
    // Lookups are not limited: 30 finds nothing though 24 is ready, so a caller must limit the
    // offset itself.
    EXPECT_EQ(sounds->buffer(1, 30), nullptr);
    for (const auto& pitch : renderer->pitches) EXPECT_EQ(pitch.upTo, MelodySounds::longestSound);
}

TEST_F(MelodySoundsTest, TheSameMelodyAndSourcesQueueNoSecondJob) {
    const auto melody = melodyOf({{1, {60, 64}}});
    renderer->hold();
    sounds->update(melody, {{1, {"sound.wav"}}});
    sounds->update(melody, {{1, {"sound.wav"}}});  // while the first is in flight
    renderer->release();
    sounds->barrier();
    sounds->update(melody, {{1, {"sound.wav"}}});  // once it is ready
    sounds->barrier();
    EXPECT_EQ(sounds->jobsQueued(), 1);
    EXPECT_EQ(renderer->readCount(), 1u);
}

TEST_F(MelodySoundsTest, ATrimChangedWhileAJobWaitsRendersOnlyTheNewSource) {
    const auto melody = melodyOf({{2, {60}}, {1, {60, 62}}});
    renderer->hold();
    // Sample 1 has no source yet, so only sample 2 gets a job. The loop after this waits until its
    // read has begun; without that, the later updates might not find the queue busy.
    sounds->update(melody, {{2, {"other.wav"}}});  // holds the queue
    while (renderer->readCount() < 1) std::this_thread::yield();
    sounds->update(melody, {{2, {"other.wav"}}, {1, trimmed(0.5)}});
    sounds->update(melody, {{2, {"other.wav"}}, {1, trimmed(0.25)}});
    // One job for sample 2 and one for each trim of sample 1. The unchanged source of sample 2
    // adds none.
    EXPECT_EQ(sounds->jobsQueued(), 3);
    renderer->release();
    sounds->barrier();
    // The job for the trim at 0.5 was overtaken while it waited and ended without a read.
    ASSERT_EQ(renderer->reads.size(), 2u);
    EXPECT_EQ(renderer->reads[1], trimmed(0.25));
    // Offset 0 uses the sound as read, so only the offset of 2 semitones is pitched.
    ASSERT_EQ(renderer->pitches.size(), 1u);
    EXPECT_EQ(renderer->pitches[0].base, 0.25f);
    EXPECT_EQ(sounds->buffer(1, 0)->floats[0], 0.25f);
    EXPECT_EQ(sounds->buffer(1, 2)->floats[0], 2.25f);
}

TEST_F(MelodySoundsTest, AnUnreadableSoundIsQueuedAgainByTheNextUpdate) {
    const auto melody = melodyOf({{1, {60, 67}}});
    sounds->update(melody, {{1, {"missing"}}});
    sounds->barrier();
    EXPECT_EQ(sounds->buffer(1, 0), nullptr);
    EXPECT_EQ(sounds->sound(1, 7, 1), nullptr);
    sounds->update(melody, {{1, {"missing"}}});
    sounds->barrier();
    // A failed read is not remembered as done, so the same melody and source queue a second job,
    // unlike a sound that is ready or in flight.
    EXPECT_EQ(sounds->jobsQueued(), 2);
    EXPECT_TRUE(renderer->pitches.empty());
}

TEST_F(MelodySoundsTest, AnAuditionRendersOnDemandAndKeepsNothing) {
    sounds->update(melodyOf({{1, {60}}}), {{1, trimmed(0.5)}});
    sounds->barrier();
    const auto heard = sounds->sound(1, 5, 2.5);
    ASSERT_NE(heard, nullptr);
    // The untransposed sound is 0.5, and 5 semitones make it 5.5. The 2.5 is passed on to the
    // renderer as its limit.
    EXPECT_EQ(heard->floats[0], 5.5f);
    EXPECT_EQ(renderer->pitches.back().upTo, 2.5);
    EXPECT_EQ(sounds->buffer(1, 5), nullptr);
    // A ready one is handed over whole; an unknown sample gives nothing.
    EXPECT_EQ(sounds->sound(1, 0, 0.1), sounds->buffer(1, 0));
    // No update ever named sample 9, so there is no source to render from.
    EXPECT_EQ(sounds->sound(9, 0, 1), nullptr);
}

TEST_F(MelodySoundsTest, ReleasedWhileAJobRunsItEndsOnItsQueue) {
    renderer->hold();
    sounds->update(melodyOf({{1, {60, 62}}}), {{1, {"sound.wav"}}});
    while (renderer->readCount() < 1) std::this_thread::yield();
    // A weak pointer watches the object without keeping it alive.
    const std::weak_ptr<MelodySounds> weak = sounds;
    // This drops the test's own hold while the read is still waiting, so what is left belongs to
    // the job.
    sounds.reset();
    EXPECT_FALSE(weak.expired());  // the running job holds it
    renderer->release();
    // The job's end releases the last hold, on the queue's own thread.
    while (renderer.use_count() > 1) std::this_thread::yield();
    // The object's count reaches zero before its destructor lets go of the renderer, so once the
    // renderer has a single owner this must be true.
    EXPECT_TRUE(weak.expired());
}

}  // namespace
