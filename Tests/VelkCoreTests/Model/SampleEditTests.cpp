/*
 * Pins down the limits, rendering values, wording and JSON form of a sample's edit and of the trim
 * that contains one. Clamping an edit is a separate step, which constructing or reading a bare
 * SampleEdit does not perform, whereas SampleTrim clamps its edit on construction. A trim's times
 * stay as written until clamped is called with the file's duration, and that call may find nothing
 * usable left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/RecordCoding.hpp"

using namespace velk;

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");
}  // namespace

TEST(SampleEdit, ClampedLimitsAndSnaps) {
    struct Case {
        SampleEdit in;
        SampleEdit out;
    };
    // Gain and speed below 0.05 in size snap to 0, while exactly 0.05 stays; for noise reduction
    // the step is 0.005. Values too large stop at the limit, so a gain of 30 becomes 12 and a
    // speed of -30 becomes -24. Values that are not finite go back to the default instead:
    // infinite speed gives 0, not a limit, and a NaN filter is removed.
    const Case cases[] = {
        {{.gainDB = 0.04, .speedSemitones = -0.049}, {}},
        {{.gainDB = 30, .speedSemitones = -30}, {.gainDB = 12, .speedSemitones = -24}},
        {{.gainDB = kNaN, .speedSemitones = kInf, .noiseReduction = -kInf}, {}},
        {{.gainDB = -0.05, .speedSemitones = 0.05}, {.gainDB = -0.05, .speedSemitones = 0.05}},
        {{.lowPassHz = 5.0, .highPassHz = 1e6}, {.lowPassHz = 20.0, .highPassHz = 20000.0}},
        {{.lowPassHz = kNaN, .highPassHz = kInf}, {}},
        {{.noiseReduction = 0.004}, {}},
        {{.noiseReduction = 1.7}, {.noiseReduction = 1}},
        {{.reverse = true, .noiseReduction = 0.005}, {.reverse = true, .noiseReduction = 0.005}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.in.clamped(), c.out) << c.in.toJson();
}

TEST(SampleEdit, NeutralTimingAndRenderValues) {
    EXPECT_TRUE(SampleEdit{}.isNeutral());
    // -0.0 compares equal to 0.0, so the sign of a zero does not make an edit count.
    EXPECT_TRUE((SampleEdit{.gainDB = -0.0}).isNeutral());
    // A filter counts because it is set, even at 20 Hz, the lowest frequency clamping allows.
    EXPECT_FALSE((SampleEdit{.highPassHz = 20.0}).isNeutral());
    EXPECT_FALSE((SampleEdit{.gainDB = 3}).changesTiming());
    EXPECT_TRUE((SampleEdit{.reverse = true}).changesTiming());
    EXPECT_TRUE((SampleEdit{.speedSemitones = 1}).changesTiming());
    EXPECT_EQ((SampleEdit{.gainDB = 2, .noiseReduction = 0.5}).withoutNoiseReduction(), (SampleEdit{.gainDB = 2}));

    const auto values = SampleEdit{.speedSemitones = 12, .lowPassHz = 500.0}.renderValues();
    // Twelve semitones are one octave: 2^(12/12) = 2.
    EXPECT_DOUBLE_EQ(values.speedRatio(), 2.0);
    EXPECT_TRUE(values.hasSpeedChange());
    EXPECT_EQ(values.lowPassFrequency(), 500.0);
    EXPECT_TRUE(values.isValid());
    // Making render values from a NaN does not fail; isValid is what reports it.
    EXPECT_FALSE((SampleEdit{.highPassHz = kNaN}).renderValues().isValid());
}

TEST(SampleEdit, SummaryAndHertz) {
    EXPECT_EQ(SampleEdit{}.summary(), "");
    EXPECT_EQ((SampleEdit{.gainDB = -3}).summary(), "-3.0 dB");
    // The order of the parts is fixed by the summary: reversed, speed, then gain. 1.25 is exact in
    // binary and halfway between 1.2 and 1.3; it is shown as 1.2.
    EXPECT_EQ((SampleEdit{.reverse = true, .gainDB = 1.25, .speedSemitones = 2}).summary(), "reversed, +2.0 st, and +1.2 dB");
    EXPECT_EQ((SampleEdit{.lowPassHz = 2000.0, .highPassHz = 80.0, .noiseReduction = 0.456}).summary(),
              "high-pass 80 Hz, low-pass 2 kHz, and noise reduced 46%");

    // The unit is chosen before rounding: 999.6 is below 1000, so it stays in hertz and then
    // rounds to "1000 Hz".
    EXPECT_EQ(SampleEdit::hertz(999.6), "1000 Hz");
    EXPECT_EQ(SampleEdit::hertz(1000), "1 kHz");
    EXPECT_EQ(SampleEdit::hertz(2500), "2.5 kHz");
    EXPECT_EQ(SampleEdit::hertz(12345), "12.3 kHz");
    EXPECT_EQ(SampleEdit::hertz(20000), "20 kHz");
}

TEST(SampleEdit, JsonForm) {
    const SampleEdit edit{.reverse = true, .gainDB = -6, .speedSemitones = 2.5, .highPassHz = 80.0, .noiseReduction = 0.25};
    // Whole numbers are written with ".0", and a filter that is not set is left out, not written
    // as null. Reading accepts null as well, as the next case shows.
    EXPECT_EQ(edit.toJson(), R"({"reverse":true,"gainDB":-6.0,"speedSemitones":2.5,"highPassHz":80.0,"noiseReduction":0.25})");
    EXPECT_EQ(SampleEdit::fromJson(edit.toJson()), edit);

    // Reading does not clamp.
    EXPECT_EQ(SampleEdit::fromJson(R"({"reverse":false,"gainDB":99,"speedSemitones":0,"noiseReduction":0,"lowPassHz":null})"),
              (SampleEdit{.gainDB = 99}));
    // In order: noiseReduction missing, a number where a boolean belongs, text where a number
    // belongs, an array instead of an object, and JSON that is cut off.
    for (const char* bad : {R"({"reverse":false,"gainDB":0,"speedSemitones":0})",
                            R"({"reverse":0,"gainDB":0,"speedSemitones":0,"noiseReduction":0})",
                            R"({"reverse":false,"gainDB":"0","speedSemitones":0,"noiseReduction":0})", "[]", "{"})
        EXPECT_THROW(SampleEdit::fromJson(bad), RecordCodingError) << bad;
    // JSON has no form for NaN, so writing throws instead of producing text that could not be read
    // back.
    EXPECT_THROW((SampleEdit{.gainDB = kNaN}).toJson(), RecordCodingError);
}

TEST(SampleTrim, ConstructionClampsTheEdit) {
    const SampleTrim trim(0, 1, 0, SampleEdit{.gainDB = 40});
    EXPECT_EQ(trim.edit.gainDB, 12);
    EXPECT_EQ(trim.length(), 1);
    // With a fade of 0 the effective fade is still the short declick; a longer fade is used as it
    // is.
    EXPECT_EQ(trim.effectiveFadeOut(), SampleTrim::declick);
    EXPECT_EQ(SampleTrim(0, 1, 0.5).effectiveFadeOut(), 0.5);
}

TEST(SampleTrim, ClampedToDuration) {
    struct Case {
        SampleTrim in;
        double duration;
        std::optional<SampleTrim> out;
    };
    // The times are first limited to the file. -1 to 0.005 becomes 0 to 0.005, which is too short
    // to keep, while a length of 0.01 passes. 1.5 to 3 in a file of 2 seconds ends at 2, and its
    // fade of 4 shrinks to the 0.5 seconds left. A NaN start or fade becomes 0, but a NaN duration
    // leaves no trim.
    const Case cases[] = {
        {SampleTrim(-1, 0.005, 0), 2, std::nullopt},
        {SampleTrim(1.5, 3, 4), 2, SampleTrim(1.5, 2, 0.5)},
        {SampleTrim(0, 1, 0), 0, std::nullopt},
        {SampleTrim(0, 1, 0), -1, std::nullopt},
        {SampleTrim(0, 1, 0), kNaN, std::nullopt},
        {SampleTrim(kNaN, 1, -2), 2, SampleTrim(0, 1, 0)},
        {SampleTrim(0.5, 0.2, 0), 2, std::nullopt},
        {SampleTrim(0, 0.01, kNaN), 2, SampleTrim(0, 0.01, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.in.clamped(c.duration), c.out) << c.in.toJson() << " in " << c.duration;
}

TEST(SampleTrim, CoversWholeFileIgnoresTheEdit) {
    // Being 0.0004 off at each end still counts as the whole file, 0.001 does not. A fade rules it
    // out, unlike an edit.
    EXPECT_TRUE(SampleTrim(0.0004, 9.9996, 0, SampleEdit{.reverse = true}).coversWholeFile(10));
    EXPECT_FALSE(SampleTrim(0.001, 10, 0).coversWholeFile(10));
    EXPECT_FALSE(SampleTrim(0, 10, 0.1).coversWholeFile(10));
}

TEST(SampleTrim, JsonForm) {
    const SampleTrim trim(0.25, 1.5, 0.1, SampleEdit{.lowPassHz = 800.0});
    EXPECT_EQ(trim.toJson(), R"({"start":0.25,"end":1.5,"fadeOut":0.1,"edit":{"reverse":false,"gainDB":0.0,)"
                             R"("speedSemitones":0.0,"lowPassHz":800.0,"noiseReduction":0.0}})");
    EXPECT_EQ(SampleTrim::fromJson(trim.toJson()), trim);
    // Only start and end are required; the fade then is 0 and the edit neutral.
    EXPECT_EQ(SampleTrim::fromJson(R"({"end":2,"start":1})"), SampleTrim(1, 2, 0));
    // The edit read is clamped; the times are taken as written.
    EXPECT_EQ(SampleTrim::fromJson(R"({"start":-1,"end":2,"fadeOut":9,"edit":{"reverse":false,"gainDB":50,"speedSemitones":0,"noiseReduction":0}})"),
              SampleTrim(-1, 2, 9, SampleEdit{.gainDB = 12}));
    EXPECT_THROW(SampleTrim::fromJson(R"({"start":1})"), RecordCodingError);
    // The edit may be left out, but one that is present must be complete.
    EXPECT_THROW(SampleTrim::fromJson(R"({"start":1,"end":2,"edit":{"reverse":false,"gainDB":0,"speedSemitones":0}})"),
                 RecordCodingError);
}
