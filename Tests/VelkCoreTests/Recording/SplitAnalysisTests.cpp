/*
 * Checks how loudness envelopes are cut into pieces at silences, how the level and minimum silence
 * are sanitised and remembered, and how an analysis of several recordings picks one level for all.
 * The envelopes are synthetic, so every expected time follows from window index times hop. The
 * analysis tests call start first, then feed results back with the entry id and the generation it
 * returned; an accepted result can change the shared level and thereby the pieces of recordings
 * accepted earlier. Levels are in dB, times in seconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VelkCore/Features/Recording/Split/SilenceSplitter.hpp"
#include "VelkCore/Features/Recording/Split/SplitAnalysis.hpp"
#include "VelkCore/Features/Recording/Split/SplitSettings.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {
namespace {

constexpr double hop = SilenceSplitter::envelopeHop;
constexpr float quiet = -90;
constexpr float loud = -10;

// `windows` quiet windows with the given ranges [first, last] loud.
LoudnessEnvelope envelopeWith(std::int64_t windows, std::vector<std::pair<std::int64_t, std::int64_t>> loudRuns,
                              double duration = -1) {
    // A negative duration means "derive it from the windows", so 100 windows last 0.5 s. Zero
    // counts as a given duration.
    LoudnessEnvelope envelope{std::vector<float>(std::size_t(windows), quiet), hop,
                              duration >= 0 ? duration : double(windows) * hop};
    // Both ends are inclusive: {10, 13} makes four windows loud. Indices are not checked, so a run
    // has to end below the window count.
    for (auto [first, last] : loudRuns)
        for (auto i = first; i <= last; ++i) envelope.levelsDB[std::size_t(i)] = loud;
    return envelope;
}

void expectSpans(const std::vector<TimeSpan>& spans, const std::vector<TimeSpan>& expected) {
    // The size check has to be fatal, because the loop indexes both vectors by the size of the
    // first. It leaves only this helper; the calling test goes on.
    ASSERT_EQ(spans.size(), expected.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // Span times are products of the hop and rarely exact in binary. The tolerance is far
        // below one 5 ms window, so a piece off by a window still fails.
        EXPECT_NEAR(spans[i].start, expected[i].start, 1e-9) << i;
        EXPECT_NEAR(spans[i].end, expected[i].end, 1e-9) << i;
    }
}

TEST(SilenceSplitter, KeepsRunsOfAtLeastTwentyMillisecondsStartingOneWindowEarly) {
    // One loud window is 5 ms of sound, too short to be kept.
    EXPECT_TRUE(SilenceSplitter::split(envelopeWith(100, {{10, 10}}), -50, 0.1).empty());
    // Windows 10 to 13 are exactly 20 ms. The piece starts at window 9 (9 * 0.005 = 0.045) and
    // ends after window 13 (14 * 0.005 = 0.070).
    expectSpans(SilenceSplitter::split(envelopeWith(100, {{10, 13}}), -50, 0.1), {{0.045, 0.070}});
    // A run at the very start cannot begin a window before it.
    expectSpans(SilenceSplitter::split(envelopeWith(100, {{0, 5}}), -50, 0.1), {{0, 0.030}});
}

TEST(SilenceSplitter, JoinsRunsCloserThanTheMinimumSilence) {
    // 0.1 s at 5 ms is 20 windows: 19 quiet windows stay inside the sound.
    expectSpans(SilenceSplitter::split(envelopeWith(200, {{10, 19}, {39, 48}}), -50, 0.1), {{0.045, 0.245}});
    // Windows 20 to 39 are quiet, exactly 20 of them, so a gap equal to the minimum already
    // separates. The second piece starts at window 39, 0.195 s, inside that gap.
    expectSpans(SilenceSplitter::split(envelopeWith(200, {{10, 19}, {40, 49}}), -50, 0.1),
                {{0.045, 0.100}, {0.195, 0.250}});
}

TEST(SilenceSplitter, LastPieceEndsAtTheDurationOfAPartialWindow) {
    // 50 windows but the file ends 2 ms into the last one.
    expectSpans(SilenceSplitter::split(envelopeWith(50, {{40, 49}}, 49 * hop + 0.002), -50, 0.1),
                {{0.195, 49 * hop + 0.002}});
}

TEST(SilenceSplitter, DegenerateInputGivesNoPieces) {
    // NaN compares false with everything, so a plain threshold test would not reject it. Both the
    // level and the minimum silence are tried with it.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(SilenceSplitter::split(LoudnessEnvelope{{}, hop, 1}, -50, 0.1).empty());
    // Five loud windows would be long enough for a piece, so the zero hop alone makes this result
    // empty.
    EXPECT_TRUE(SilenceSplitter::split(LoudnessEnvelope{{loud, loud, loud, loud, loud}, 0, 1}, -50, 0.1).empty());
    EXPECT_TRUE(SilenceSplitter::split(envelopeWith(100, {{10, 20}}), nan, 0.1).empty());
    EXPECT_TRUE(SilenceSplitter::split(envelopeWith(100, {{10, 20}}), -50, double(nan)).empty());
    // A huge minimum silence is one sound, not an overflow.
    EXPECT_EQ(SilenceSplitter::split(envelopeWith(100, {{10, 20}, {60, 70}}), -50, 1e300).size(), 1u);
}

TEST(SilenceSplitter, SuggestedLevel) {
    // Hardly any contrast: the fixed level.
    EXPECT_EQ(SilenceSplitter::suggestedSilenceLevel(envelopeWith(1000, {{10, 14}})), -70);
    EXPECT_EQ(SilenceSplitter::suggestedSilenceLevel(LoudnessEnvelope{{}, hop, 0}), -70);
    // A floor of -60 with plenty of sound above it: 8 dB above the floor.
    LoudnessEnvelope envelope{std::vector<float>(1000, -60), hop, 5};
    // The upper half varies from -20 to -14, so the sound is not one flat level while the lower
    // half stays the floor.
    for (std::size_t i = 500; i < 1000; ++i) envelope.levelsDB[i] = -20 + float(i % 7);
    // A single NaN among the floor windows must not disturb the estimate: -60 + 8 is still -52.
    envelope.levelsDB[3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(SilenceSplitter::suggestedSilenceLevel(envelope), -52);
    // A very quiet floor never suggests below -70.
    std::fill(envelope.levelsDB.begin(), envelope.levelsDB.begin() + 500, -100.0f);
    // -100 + 8 would be -92, so the lower bound of -70 takes over.
    EXPECT_EQ(SilenceSplitter::suggestedSilenceLevel(envelope), -70);
}

TEST(SplitSettings, SanitisesEveryWayIn) {
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // The two arguments are treated differently: a NaN level falls back to the default -50, while
    // a finite 10 s is clamped to the maximum of 5.
    SplitSettings settings(float(nan), 10);
    EXPECT_EQ(settings.silenceLevelDB(), -50);
    EXPECT_EQ(settings.minimumSilence(), 5);
    settings.setSilenceLevel(-95);
    EXPECT_EQ(settings.silenceLevelDB(), -80);
    // NaN restores the default of 0.1 and does not keep the 5 set before.
    settings.setMinimumSilence(nan);
    EXPECT_EQ(settings.minimumSilence(), 0.1);
    struct Case {
        double sensitivity;
        float level;
    };
    // Sensitivity runs against the level: level = -20 - 60 * sensitivity, so 0.5 gives -50. Values
    // outside 0 to 1 are clamped, and NaN gives the default, not the level left by the case
    // before.
    for (auto c : {Case{0, -20}, Case{1, -80}, Case{0.5, -50}, Case{-3, -20}, Case{7, -80}, Case{nan, -50}}) {
        settings.setSensitivity(c.sensitivity);
        EXPECT_FLOAT_EQ(settings.silenceLevelDB(), c.level) << c.sensitivity;
    }
    settings.setSilenceLevel(-35);
    // The inverse mapping: (-20 + 35) / 60 = 0.25.
    EXPECT_DOUBLE_EQ(settings.sensitivityValue(), 0.25);
}

TEST(SplitSettings, RemembersBothKeysAndReadsBadValuesAsAbsent) {
    InMemoryPreferences defaults;
    SplitSettings(-42, 0.3).remember(defaults);
    EXPECT_EQ(defaults.number("split.silenceLevel"), -42.0);
    EXPECT_EQ(defaults.number("split.minimumSilence"), 0.3);
    auto back = SplitSettings::remembered(defaults);
    EXPECT_EQ(back.settings, SplitSettings(-42, 0.3));
    EXPECT_EQ(back.level, -42.0f);

    defaults.set("split.silenceLevel", -95.0);  // kept as read, settings clamped
    back = SplitSettings::remembered(defaults);
    EXPECT_EQ(back.level, -95.0f);
    EXPECT_EQ(back.settings.silenceLevelDB(), -80);

    // A value of the wrong type and a non-finite number both read as absent, so the settings equal
    // the defaults and no level is reported.
    defaults.set("split.silenceLevel", std::string("loud"));
    defaults.set("split.minimumSilence", std::numeric_limits<double>::infinity());
    back = SplitSettings::remembered(defaults);
    EXPECT_FALSE(back.level);
    EXPECT_EQ(back.settings, SplitSettings());
    defaults.set("split.silenceLevel", std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(SplitSettings::remembered(defaults).level);
}

// Two recordings with one clear sound each over a -60 dB floor, so the level
// a recording suggests is -52.
LoudnessEnvelope floorEnvelope(float floor = -60) {
    // The floor decides the suggestion, 8 dB above it: -60 suggests -52, and -53 suggests -45,
    // which lies above the murmur at -48.
    LoudnessEnvelope envelope{std::vector<float>(1000, floor), hop, 5};
    for (std::size_t i = 300; i < 700; ++i) envelope.levelsDB[i] = -10;
    // A murmur above the default -50 but below -52 + contrast: split at -50
    // it is a piece of its own, at -52 too; at -45 it is gone.
    for (std::size_t i = 100; i < 110; ++i) envelope.levelsDB[i] = -48;
    return envelope;
}

class SplitAnalysisFlow : public ::testing::Test {
protected:
    // The order matters: the first source has the first say on the level, whatever order the
    // results arrive in.
    std::vector<SplitSource> sources{{"/r/a.wav", "a", 1}, {"/r/b.wav", "b", 2}};
};

TEST_F(SplitAnalysisFlow, StaleOrRepeatedResultsChangeNothing) {
    SplitAnalysis analysis;
    const auto generation = analysis.start(sources);
    const auto id = analysis.entries()[0].id;
    const auto revision = analysis.revision();
    // The id is valid here, so only the outdated generation can cause the refusal. Refused results
    // must leave the revision alone as well.
    EXPECT_FALSE(analysis.accept(floorEnvelope(), id, generation - 1));
    EXPECT_FALSE(analysis.accept(floorEnvelope(), "unknown", generation));
    EXPECT_EQ(analysis.revision(), revision);
    EXPECT_TRUE(analysis.accept(floorEnvelope(), id, generation));
    const auto after = analysis.revision();
    // An entry takes one result. Once measured, it can neither be measured again nor turned into a
    // failure.
    EXPECT_FALSE(analysis.accept(floorEnvelope(), id, generation));
    EXPECT_FALSE(analysis.fail("gone", id, generation));
    EXPECT_EQ(analysis.revision(), after);
    // The second entry is still pending; a failure settles it just as a measurement would.
    EXPECT_TRUE(analysis.isMeasuring());
    EXPECT_TRUE(analysis.fail("gone", analysis.entries()[1].id, generation));
    EXPECT_EQ(analysis.entries()[1].state, SplitAnalysis::State(SplitAnalysis::Failed{"gone"}));
    EXPECT_FALSE(analysis.isMeasuring());

    analysis.stop();
    EXPECT_TRUE(analysis.entries().empty());
    EXPECT_FALSE(analysis.accept(floorEnvelope(), id, generation));
}

TEST_F(SplitAnalysisFlow, FirstRecordingDecidesTheLevelEvenWhenItArrivesSecond) {
    SplitAnalysis analysis;
    const auto generation = analysis.start(sources);
    const auto first = analysis.entries()[0].id, second = analysis.entries()[1].id;
    ASSERT_TRUE(analysis.accept(floorEnvelope(), second, generation));
    EXPECT_EQ(analysis.settings().silenceLevelDB(), -50);  // the second is split as things are
    // At -50 both the murmur at -48 and the main sound at -10 count, hence two pieces.
    EXPECT_EQ(analysis.spans(second).size(), 2u);
    // A louder floor in the first recording suggests -45 - a level at which
    // the second's murmur is silence: both are recut.
    ASSERT_TRUE(analysis.accept(floorEnvelope(-53), first, generation));
    EXPECT_EQ(analysis.settings().silenceLevelDB(), -45);
    EXPECT_EQ(analysis.spans(second).size(), 1u);
    EXPECT_EQ(analysis.spans(first).size(), 1u);
    EXPECT_EQ(analysis.totalPieces(), 2);
    EXPECT_EQ(analysis.recordingsWithPieces(), 2);
    ASSERT_EQ(analysis.recordings().size(), 2u);
    // Recordings keep the order of the sources, although the second was measured first.
    EXPECT_EQ(analysis.recordings()[0].url, "/r/a.wav");
}

TEST_F(SplitAnalysisFlow, AFailureAfterALaterArrivalDecidesNothing) {
    SplitAnalysis analysis;
    auto generation = analysis.start(sources);
    ASSERT_TRUE(analysis.accept(floorEnvelope(-53), analysis.entries()[1].id, generation));
    ASSERT_TRUE(analysis.fail("unreadable", analysis.entries()[0].id, generation));
    // The second recording was cut at -50 when it arrived, and the later failure does not go back
    // to take its suggestion of -45.
    EXPECT_EQ(analysis.settings().silenceLevelDB(), -50);

    // Failing first hands the choice to the next recording.
    generation = analysis.start(sources);
    ASSERT_TRUE(analysis.fail("unreadable", analysis.entries()[0].id, generation));
    ASSERT_TRUE(analysis.accept(floorEnvelope(-53), analysis.entries()[1].id, generation));
    EXPECT_EQ(analysis.settings().silenceLevelDB(), -45);
}

TEST_F(SplitAnalysisFlow, OnlyTheLevelControlTakesTheChoiceAway) {
    SplitAnalysis analysis;
    auto generation = analysis.start(sources);
    // Changing the minimum silence while measuring leaves the level open, so the suggestion still
    // applies and the 0.2 survives it.
    analysis.setMinimumSilence(0.2);
    ASSERT_TRUE(analysis.accept(floorEnvelope(-53), analysis.entries()[0].id, generation));
    EXPECT_EQ(analysis.settings().silenceLevelDB(), -45);
    EXPECT_EQ(analysis.settings().minimumSilence(), 0.2);

    generation = analysis.start(sources);
    // Setting the level after start settles it for this round, so the first recording's suggestion
    // of -45 is ignored.
    analysis.setSilenceLevel(-30);
    ASSERT_TRUE(analysis.accept(floorEnvelope(-53), analysis.entries()[0].id, generation));
    EXPECT_EQ(analysis.settings().silenceLevelDB(), -30);
}

TEST_F(SplitAnalysisFlow, RememberedLevelWinsWhenItFindsPieces) {
    // -95 finds the sound (and the floor): used, then clamped to -80.
    SplitAnalysis analysis(SplitSettings(), -95.0f);
    auto generation = analysis.start(sources);
    ASSERT_TRUE(analysis.accept(floorEnvelope(-100), analysis.entries()[0].id, generation));
    // The suggestion for a -100 floor would be -70, so -80 can only come from the remembered
    // level.
    EXPECT_EQ(analysis.settings().silenceLevelDB(), -80);

    // -5 finds nothing in these recordings: the suggestion is used.
    SplitAnalysis other(SplitSettings(), -5.0f);
    // The loudest windows are at -10, below -5, so the remembered level yields no piece.
    generation = other.start(sources);
    ASSERT_TRUE(other.accept(floorEnvelope(-53), other.entries()[0].id, generation));
    EXPECT_EQ(other.settings().silenceLevelDB(), -45);
}

TEST_F(SplitAnalysisFlow, PreviewLimitAndLargeBatch) {
    SplitAnalysis analysis;
    auto generation = analysis.start({sources[0]});
    const auto id = analysis.entries()[0].id;
    analysis.setSilenceLevel(-50);
    // 300 s of sound after one silent window, then 0.001 s more.
    const auto windows = std::int64_t(std::llround(301.0 / hop));
    // The loud run covers windows 1 to 60000 and would end at 300.005 s; the shorter duration set
    // next cuts it. Rounding guards against a quotient that falls just under a whole number.
    auto envelope = envelopeWith(windows, {{1, std::int64_t(std::llround(300.0 / hop))}});
    envelope.duration = 300.001;  // the piece runs 0 ... 300.001: just over
    ASSERT_TRUE(analysis.accept(envelope, id, generation));
    EXPECT_TRUE(analysis.hasPieceTooLongToPreview(id));
    EXPECT_FALSE(analysis.hasPieceTooLongToPreview("unknown"));

    generation = analysis.start({sources[0]});
    envelope.duration = 300.0;
    ASSERT_TRUE(analysis.accept(envelope, analysis.entries()[0].id, generation));
    // Exactly 300 s is still allowed; the limit is exceeded only above it.
    EXPECT_FALSE(analysis.hasPieceTooLongToPreview(analysis.entries()[0].id));

    // 500 pieces of 20 windows with 20 quiet between, then one more.
    for (std::int64_t count : {500, 501}) {
        std::vector<std::pair<std::int64_t, std::int64_t>> runs;
        // Each run is 20 loud windows followed by 20 quiet ones, which is just the default minimum
        // of 0.1 s. With one quiet window fewer, neighbours would join and the count would
        // collapse.
        for (std::int64_t i = 0; i < count; ++i) runs.push_back({1 + i * 40, 20 + i * 40});
        generation = analysis.start({sources[0]});
        ASSERT_TRUE(analysis.accept(envelopeWith(count * 40 + 1, runs), analysis.entries()[0].id, generation));
        EXPECT_EQ(analysis.totalPieces(), count);
        EXPECT_EQ(analysis.isLargeBatch(), count > 500);
    }
}

}  // namespace
}  // namespace velk
