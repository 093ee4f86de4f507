/*
 * Checks the texts, sizes and rules of the sheet that splits recordings into pieces, and the
 * geometry of the strip that draws those pieces. The sheet tests mostly run on a real
 * SplitAnalysis: splitEnvelope makes an artificial loudness curve, and analysisOf starts an
 * analysis and hands it one result per recording. A result is delivered with the entry's id and
 * the generation that start returned, so start has to come first. The strip tests need no analysis
 * and pass widths, durations and time spans directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/ScopedICULocale.hpp"
#include "VelkStudio/Composition/Music/SplitSheetValues.hpp"

namespace velk {
namespace {

namespace SplitV = SplitSheetValues;

// Loud stretches of `sound` seconds with `gap` seconds of silence after each,
// measured every 10 ms.
LoudnessEnvelope splitEnvelope(int pieces, double sound = 0.1, double gap = 0.4) {
    LoudnessEnvelope envelope;
    envelope.hop = 0.01;
    // Adding 0.5 before the cut to int rounds to the nearest count, so a quotient that lands just
    // under a whole number does not lose a measurement. The defaults give 10 loud and 40 quiet
    // values, which is half a second per piece.
    const int loud = int(sound / envelope.hop + 0.5);
    const int quiet = int(gap / envelope.hop + 0.5);
    for (int i = 0; i < pieces; ++i) {
        envelope.levelsDB.insert(envelope.levelsDB.end(), loud, -10.0f);
        envelope.levelsDB.insert(envelope.levelsDB.end(), quiet, -180.0f);
    }
    // Taken from the number of values rather than from the arguments, so duration and levels agree
    // even after rounding. Three default pieces give 150 values and 1.5 seconds; no pieces give an
    // empty envelope of duration 0.
    envelope.duration = double(envelope.levelsDB.size()) * envelope.hop;
    return envelope;
}

// An analysis of recordings, each given its number of pieces, or none for
// one that failed, or -1 for one still measuring.
SplitAnalysis analysisOf(const std::vector<std::optional<int>>& recordings) {
    SplitAnalysis analysis;
    std::vector<SplitSource> sources;
    for (std::size_t i = 0; i < recordings.size(); ++i)
        sources.push_back({"/tmp/r" + std::to_string(i) + ".wav", "r" + std::to_string(i), std::int64_t(i + 1)});
    const auto generation = analysis.start(sources);
    // The ids are taken from the entries rather than assumed, and copied out before any result is
    // delivered. The loop below relies on the entries being in the order of the sources.
    std::vector<std::string> ids;
    for (const auto& entry : analysis.entries()) ids.push_back(entry.id);
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        // A recording with 0 pieces is accepted with an empty envelope, so it counts as read. For
        // -1 neither call is made, which leaves the entry measuring.
        if (!recordings[i]) analysis.fail("unreadable", ids[i], generation);
        else if (*recordings[i] >= 0) analysis.accept(splitEnvelope(*recordings[i]), ids[i], generation);
    }
    return analysis;
}

TEST(SplitSheetValues, TitleAndListHeightFollowTheRecordings) {
    struct Case {
        std::size_t n;
        const char* title;
        int height;
        bool scrolls;
    };
    // One row takes 30 points and each further row 26: three rows give 30 + 2 × 26 = 82. Five
    // would need 134, so the height stops at 112 and the list scrolls. No recordings still take
    // the height of one row.
    for (const Case& c : {Case{0, "Split 0 Recordings", 30, false}, Case{1, "Split Recording", 30, false},
                          Case{3, "Split 3 Recordings", 82, false}, Case{4, "Split 4 Recordings", 108, false},
                          Case{5, "Split 5 Recordings", 112, true}, Case{6, "Split 6 Recordings", 112, true}}) {
        EXPECT_EQ(SplitV::title(c.n), c.title) << c.n;
        EXPECT_EQ(SplitV::listHeight(c.n), c.height) << c.n;
        EXPECT_EQ(SplitV::listScrolls(c.n), c.scrolls) << c.n;
    }
}

TEST(SplitSheetValues, RowsShowTheirStateAndPieceCount) {
    // Number and plural texts depend on ICU's default locale, so it is fixed for as long as this
    // object lives.
    test::ScopedICULocale english;
    const auto analysis = analysisOf({3, 1, std::nullopt, -1});
    const auto& entries = analysis.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(SplitV::row(entries[0]).statusText, "3 pieces");
    EXPECT_EQ(SplitV::row(entries[0]).status, SplitV::Row::Status::pieces);
    // Three pieces of half a second each.
    EXPECT_EQ(SplitV::row(entries[0]).length, "1.50s");
    EXPECT_EQ(SplitV::row(entries[1]).statusText, "1 piece");
    EXPECT_EQ(SplitV::row(entries[2]).status, SplitV::Row::Status::failed);
    EXPECT_EQ(SplitV::row(entries[2]).statusText, "Could not be read");
    EXPECT_EQ(SplitV::row(entries[3]).status, SplitV::Row::Status::measuring);
    EXPECT_EQ(SplitV::row(entries[3]).length, "");
    // Compares addresses: entry returns a pointer into the analysis's own entries, so the analysis
    // must outlive it. An unknown id and no id both give nullptr.
    EXPECT_EQ(SplitV::entry(analysis, entries[1].id), &entries[1]);
    EXPECT_EQ(SplitV::entry(analysis, std::string("unknown")), nullptr);
    EXPECT_EQ(SplitV::entry(analysis, std::nullopt), nullptr);
}

TEST(SplitSheetValues, PreviewControlsAndTheLongPieceNote) {
    EXPECT_EQ(SplitV::previewTitle(false), "Preview");
    EXPECT_EQ(SplitV::previewTitle(true), "Stop");
    // With no pieces there is nothing to start, but a running preview must still be possible to
    // stop.
    EXPECT_FALSE(SplitV::previewEnabled(0, false));
    EXPECT_TRUE(SplitV::previewEnabled(0, true));
    EXPECT_TRUE(SplitV::previewEnabled(2, false));
    // The index counts from 0 and the text from 1.
    EXPECT_EQ(SplitV::pieceLine(1, 3), "Piece 2 of 3");
    // Hidden while stopped and in the pause between two pieces.
    EXPECT_EQ(SplitV::pieceLine(std::nullopt, 3), std::nullopt);

    SplitAnalysis analysis;
    const auto generation = analysis.start({{"/tmp/long.wav", "long", 1}, {"/tmp/short.wav", "short", 2}});
    const std::string longID = analysis.entries()[0].id, shortID = analysis.entries()[1].id;
    // One loud stretch of 400 seconds is over the five minutes a preview covers, and the next, of
    // 299 seconds, is just under. Both results belong to the same start and so share its
    // generation.
    analysis.accept(splitEnvelope(1, 400, 1), longID, generation);
    analysis.accept(splitEnvelope(1, 299, 1), shortID, generation);
    EXPECT_EQ(SplitV::longPieceNote(analysis, longID), "Previews the first 5 minutes; the full file is still written.");
    EXPECT_EQ(SplitV::longPieceNote(analysis, shortID), std::nullopt);
    EXPECT_EQ(SplitV::longPieceNote(analysis, std::nullopt), std::nullopt);
}

TEST(SplitSheetValues, SlidersMapLevelsAndSeconds) {
    struct Level {
        float db;
        double position;
        const char* text;
    };
    // The slider runs from -20 dB at 0 to -80 dB at 1, so a quieter threshold means a higher
    // position. For -35.4 dB that is 15.4 / 60, about 0.2567. The text shows whole decibels.
    for (const Level& c : {Level{-50, 0.5, "-50 dB"}, Level{-20, 0, "-20 dB"}, Level{-80, 1, "-80 dB"},
                           Level{-35.4f, 0.2567, "-35 dB"}}) {
        EXPECT_NEAR(SplitV::sensitivityPosition(c.db), c.position, 0.0005) << c.db;
        EXPECT_EQ(SplitV::levelText(c.db), c.text);
    }
    EXPECT_EQ(SplitV::levelAccessibleValue(-50), "-50 decibels");

    struct Silence {
        double seconds;
        double position;
    };
    // The scale is logarithmic between 0.02 and 5 seconds, a ratio of 250. For 0.1 the position is
    // ln 5 / ln 250, about 0.29, and the middle of the slider lies near 0.316 seconds.
    for (const Silence& c : {Silence{0.02, 0}, Silence{5, 1}, Silence{0.1, 0.29}, Silence{0.316, 0.5}}) {
        EXPECT_NEAR(SplitV::minimumSilencePosition(c.seconds), c.position, 0.005) << c.seconds;
        // The way there and back must return the same seconds almost exactly, so neither direction
        // may round.
        EXPECT_NEAR(SplitV::minimumSilenceSeconds(SplitV::minimumSilencePosition(c.seconds)), c.seconds, 1e-9) << c.seconds;
    }
}

TEST(SplitSheetValues, MinimumSilenceFieldReadsAndWritesTheLocale) {
    {
        // Lives in its own block, so it has ended before the German locale below is set.
        test::ScopedICULocale english;
        EXPECT_EQ(SplitV::minimumSilenceText(5), "5");
        EXPECT_EQ(SplitV::minimumSilenceText(0.1), "0.1");
        // At most two decimals are written, and none that are not needed: 5 stays "5".
        EXPECT_EQ(SplitV::minimumSilenceText(0.316), "0.32");
        EXPECT_EQ(SplitV::parseMinimumSilence("0.5"), 0.5);
        EXPECT_EQ(SplitV::parseMinimumSilence("half"), std::nullopt);
    }
    // The decimal comma now applies to reading and writing alike.
    test::ScopedICULocale german("de_DE");
    EXPECT_EQ(SplitV::parseMinimumSilence("0,5"), 0.5);
    EXPECT_EQ(SplitV::minimumSilenceText(0.25), "0,25");
}

TEST(SplitSheetValues, NamesLineUsesTheCleanedName) {
    struct Case {
        const char* typed;
        const char* line;
    };
    // The name is cleaned before it is shown. A slash becomes a hyphen, and a name of nothing but
    // spaces and dots is left empty and falls back to "Split", just as an empty field does.
    for (const Case& c : {Case{"", "Named Split 01, Split 02, …"}, Case{"Rain walk", "Named Rain walk 01, Rain walk 02, …"},
                          Case{" .. ", "Named Split 01, Split 02, …"}, Case{"a/b", "Named a-b 01, a-b 02, …"}})
        EXPECT_EQ(SplitV::namesLine(c.typed), c.line) << c.typed;
}

TEST(SplitSheetValues, SummaryTakesTheFirstCaseThatApplies) {
    test::ScopedICULocale english;
    using Kind = SplitV::Summary::Kind;
    const std::string tooMany501 = "That makes 501 files. Raise the minimum silence or lower the sensitivity.";
    struct Case {
        std::vector<std::optional<int>> recordings;
        Kind kind;
        std::string text;
        std::optional<std::string> warning;
        bool canChoose;
    };
    // The warning begins above 500 pieces, and it does not stop the user from choosing a folder. A
    // recording without pieces is left out of the count, hence "1 recording" for {1, 0}. One
    // readable recording is enough for noPieces instead of unreadable.
    const std::vector<Case> cases = {
        {{200, 200, 100}, Kind::pieces, "500 pieces from 3 recordings", std::nullopt, true},
        {{200, 200, 101}, Kind::pieces, "501 pieces from 3 recordings", tooMany501, true},
        {{1, 0}, Kind::pieces, "1 piece from 1 recording", std::nullopt, true},
        {{0, std::nullopt}, Kind::noPieces,
         "No separate sounds found. Raise the sensitivity or shorten the minimum silence.", std::nullopt, false},
        {{std::nullopt, std::nullopt}, Kind::unreadable, "The recordings could not be read.", std::nullopt, false},
        {{}, Kind::unreadable, "The recordings could not be read.", std::nullopt, false},
        // Others with pieces do not count while one still measures.
        {{4, -1}, Kind::measuring, "Listening to the recordings…", std::nullopt, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto analysis = analysisOf(cases[i].recordings);
        const auto summary = SplitV::summary(analysis);
        EXPECT_EQ(summary.kind, cases[i].kind) << i;
        EXPECT_EQ(summary.text, cases[i].text) << i;
        EXPECT_EQ(summary.warning, cases[i].warning) << i;
        EXPECT_EQ(SplitV::canChooseFolder(analysis, false), cases[i].canChoose) << i;
    }
    // The second argument blocks the choice even though there are pieces to write.
    EXPECT_FALSE(SplitV::canChooseFolder(analysisOf({3}), true));
}

TEST(SplitSheetValues, SpaceReachesTheFieldOrTogglesThePreview) {
    struct Case {
        bool typing;
        std::size_t pieces;
        bool running;
        bool toggles;
    };
    // Typing comes first, so the space goes to the field even while a preview runs. Otherwise the
    // rule is that of the Preview button: there are pieces, or a preview is running.
    for (const Case& c : {Case{true, 3, false, false}, Case{true, 3, true, false}, Case{false, 3, false, true},
                          Case{false, 0, true, true}, Case{false, 0, false, false}})
        EXPECT_EQ(SplitV::spaceTogglesPreview(c.typing, c.pieces, c.running), c.toggles)
                << c.typing << c.pieces << c.running;
}

// ---- The strip

TEST(SplitStrip, APieceIsAtLeastOnePointWideAndNumberedFromFourteen) {
    // 500 points for 10 seconds are 50 points per second. The piece would span 100 to 100.5; its
    // left edge stays and the right one moves out to 101.
    const auto narrow = SplitStrip::bands(500, 10, {{2.00, 2.01}}, std::nullopt);
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_DOUBLE_EQ(narrow[0].x0, 100);
    EXPECT_DOUBLE_EQ(narrow[0].x1, 101);
    EXPECT_EQ(narrow[0].number, std::nullopt);

    // 14 points in a 1000-point strip of 100 s is 1.4 s.
    const auto bands = SplitStrip::bands(1000, 100, {{10, 11.4}, {20, 21.39}}, std::nullopt);
    ASSERT_EQ(bands.size(), 2u);
    // At 10 points per second the first piece is exactly 14 points wide and gets its number, while
    // the second is 13.9 and does not.
    EXPECT_EQ(bands[0].number, 1);
    EXPECT_EQ(bands[1].number, std::nullopt);
    // A duration of 0 gives no scale to place a piece by, so no bands come back.
    EXPECT_TRUE(SplitStrip::bands(500, 0, {{1, 2}}, std::nullopt).empty());
}

TEST(SplitStrip, ThePlayingPieceIsStressed) {
    // Each piece is 100 points wide, enough for its number. The playing piece is given by index
    // from 0, so index 2 is the band numbered 3.
    const auto bands = SplitStrip::bands(600, 6, {{0, 1}, {2, 3}, {4, 5}}, 2);
    ASSERT_EQ(bands.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const bool playing = i == 2;
        EXPECT_EQ(bands[i].playing, playing) << i;
        EXPECT_DOUBLE_EQ(bands[i].fillOpacity, playing ? 0.38 : 0.13) << i;
        EXPECT_DOUBLE_EQ(bands[i].edgeOpacity, playing ? 1.0 : 0.7) << i;
        EXPECT_DOUBLE_EQ(bands[i].edgeWidth, playing ? 1.5 : 1.0) << i;
        EXPECT_EQ(bands[i].number, std::int64_t(i + 1)) << i;
    }
}

TEST(SplitStrip, AClickPlaysThePieceUnderItOrTheNearest) {
    // The gap from 2 to 4 seconds lets the cases below fall between two pieces. At 3.5 seconds the
    // first is 1.5 seconds away and the second 0.5, so the second is taken.
    const std::vector<TimeSpan> two = {{0, 2}, {4, 6}};
    struct Case {
        double x;
        double width;
        double duration;
        std::int64_t piece;
    };
    for (const Case& c : {Case{30, 100, 10, 0},   // 3 s: one second from both, the earlier wins
                          Case{35, 100, 10, 1},   // 3.5 s
                          Case{0, 100, 10, 0},    // the very left edge
                          Case{90, 100, 10, 1},   // after the last piece
                          Case{1, 0, 3.5, 1},     // width 0 reads t as x × d
                          Case{1, 0, 3, 0}}) {
        EXPECT_EQ(SplitStrip::pieceAt(c.x, c.width, c.duration, two), c.piece) << c.x << " " << c.width;
    }
    const std::vector<TimeSpan> later = {{4, 6}, {7, 8}};
    EXPECT_EQ(SplitStrip::pieceAt(10, 100, 10, later), 0);  // before the first piece
    EXPECT_EQ(SplitStrip::pieceAt(95, 100, 10, {{1, 2}}), 0);
    // No pieces also answer 0, so the index alone does not tell that there is a piece to play.
    EXPECT_EQ(SplitStrip::pieceAt(50, 100, 10, {}), 0);
    EXPECT_TRUE(SplitStrip::clickPlays(10, 2));
    EXPECT_FALSE(SplitStrip::clickPlays(0, 2));
    EXPECT_FALSE(SplitStrip::clickPlays(10, 0));
}

TEST(SplitStrip, SpinnerWaveformAndAccessibility) {
    test::ScopedICULocale english;
    // Measuring with no pieces: only the spinner, even with peaks loaded.
    EXPECT_TRUE(SplitStrip::showsSpinner(true, 0));
    EXPECT_FALSE(SplitStrip::drawsWaveform(true, 0));
    // Once there are pieces to show, measuring again does not bring the spinner back.
    EXPECT_FALSE(SplitStrip::showsSpinner(true, 2));
    // A failed measurement: an empty strip without a spinner.
    EXPECT_FALSE(SplitStrip::showsSpinner(false, 0));
    // The waveform needs both the flag and at least one piece.
    EXPECT_TRUE(SplitStrip::drawsWaveform(true, 4));
    EXPECT_FALSE(SplitStrip::drawsWaveform(false, 4));
    EXPECT_EQ(SplitStrip::accessibleLabel("Rain"), "Waveform of Rain");
    // Zero takes the plural form in English.
    EXPECT_EQ(SplitStrip::accessibleValue(0), "0 pieces");
    EXPECT_EQ(SplitStrip::accessibleValue(1), "1 piece");
}

}  // namespace
}  // namespace velk
