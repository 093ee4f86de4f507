/*
 * Checks what is read out of a plain sentence: a type, a tempo range, a length range and a key,
 * each optional. A sentence that states none of them gives no reading at all. A reading can then
 * be applied to a DescriptorFilter, where it replaces the parts it states and leaves the others as
 * they were. Most cases sit in one table, which a single loop compares field by field.
 */
#include <gtest/gtest.h>

#include "VelkCore/Features/Search/Sentences/SentenceReading.hpp"

namespace velk {
namespace {

using Kind = DescriptorFilter::Kind;
using Span = SentenceReading::Span;
// Shortens the table below: an absent field, or a span that is open on that side.
constexpr std::nullopt_t none = std::nullopt;

// Expected result for one sentence. Tempo is in beats per minute and length in seconds, whatever
// unit the sentence uses.
struct ReadingCase {
    const char* sentence;
    std::optional<Kind> kind;
    std::optional<Span> tempo;
    std::optional<Span> length;
    std::optional<std::string> tonic;
};

TEST(SentenceReadingTests, ReadsKindTempoLengthAndKey) {
    // A single figure gives a span with equal ends, and reversed bounds are put in order, so "4 to
    // 2 seconds" is 2-4. Values too small are raised to the lowest allowed: 5 bpm becomes 20, and
    // 5 ms, which is 0.005 s, becomes 0.01. A comma works as a decimal sign. Where two types are
    // named, "one-shot loop" gives loop and "field recording of loops" gives field recording.
    const ReadingCase cases[] = {
        {"punchy kick under 1 second in C minor", none, none, Span{none, 1.0}, "C"},
        {"punchy kick 120 bpm", none, Span{120.0, 120.0}, none, none},
        {"from 100 to 120 bpm", none, Span{100.0, 120.0}, none, none},
        {"loop 90 - 110 bpm", Kind::loop, Span{90.0, 110.0}, none, none},
        {"loop 90-110bpm", Kind::loop, Span{90.0, 110.0}, none, none},
        {"under 2 seconds", none, none, Span{none, 2.0}, none},
        {"at least 2 s", none, none, Span{2.0, none}, none},
        {"up to 5 seconds", none, none, Span{none, 5.0}, none},
        {"less than 2 seconds", none, none, Span{none, 2.0}, none},
        {"shorter than 300ms", none, none, Span{none, 0.3}, none},
        {"4 to 2 seconds", none, none, Span{2.0, 4.0}, none},
        {"5 bpm", none, Span{20.0, 20.0}, none, none},
        {"0.001 seconds", none, none, Span{0.01, 0.01}, none},
        {"5 ms", none, none, Span{0.01, 0.01}, none},
        {"1,5 seconds", none, none, Span{1.5, 1.5}, none},
        {"2.5s hit", none, none, Span{2.5, 2.5}, none},
        {"tempo 128", none, Span{128.0, 128.0}, none, none},
        {"pad in C minor", none, none, none, "C"},
        {"C# minor pad", none, none, none, "C#"},
        {"A loop in A minor", Kind::loop, none, none, "A"},
        {"one-shot loop", Kind::loop, none, none, none},
        {"one shot", Kind::oneShot, none, none, none},
        {"field recording of loops", Kind::fieldRecording, none, none, none},
        {"(120bpm) groove", none, Span{120.0, 120.0}, none, none},
        // Minutes become seconds; ranges joined by "and" read as ranges.
        {"2 minutes of rain", none, none, Span{120.0, 120.0}, none},
        {"between 100 and 120 bpm", none, Span{100.0, 120.0}, none, none},
    };
    for (const auto& c : cases) {
        // Adds the sentence to failure messages, since all cases share the same checks.
        SCOPED_TRACE(c.sentence);
        const auto reading = SentenceReading::read(c.sentence);
        ASSERT_TRUE(reading.has_value());
        EXPECT_EQ(reading->sentence, c.sentence);
        EXPECT_EQ(reading->kind, c.kind);
        // Must be an ASSERT: the block below looks at the expected tempo and then dereferences the
        // one that was read.
        ASSERT_EQ(reading->tempo.has_value(), c.tempo.has_value());
        if (c.tempo) {
            EXPECT_EQ(reading->tempo->min.has_value(), c.tempo->min.has_value());
            EXPECT_EQ(reading->tempo->max.has_value(), c.tempo->max.has_value());
            if (c.tempo->min) {
                // Allows for rounding, as converting units can leave a value such as 0.3 a last
                // digit away from the literal.
                EXPECT_DOUBLE_EQ(*reading->tempo->min, *c.tempo->min);
            }
            if (c.tempo->max) {
                EXPECT_DOUBLE_EQ(*reading->tempo->max, *c.tempo->max);
            }
        }
        ASSERT_EQ(reading->length.has_value(), c.length.has_value());
        if (c.length) {
            EXPECT_EQ(reading->length->min.has_value(), c.length->min.has_value());
            EXPECT_EQ(reading->length->max.has_value(), c.length->max.has_value());
            if (c.length->min) {
                EXPECT_DOUBLE_EQ(*reading->length->min, *c.length->min);
            }
            if (c.length->max) {
                EXPECT_DOUBLE_EQ(*reading->length->max, *c.length->max);
            }
        }
        EXPECT_EQ(reading->tonic, c.tonic);
    }
}

TEST(SentenceReadingTests, SentencesThatSayNothingTheFilterUnderstands) {
    // "tempo" needs a number beside it, and the key letter must be a capital: "pad in C minor" is
    // read, "pad in c minor" is not. Empty and blank text are accepted as input and give no
    // reading.
    for (const char* sentence : {"warm analog pad", "fast tempo", "pad in c minor", "", "   "}) {
        SCOPED_TRACE(sentence);
        EXPECT_FALSE(SentenceReading::read(sentence).has_value());
    }
}

TEST(SentenceReadingTests, AppliedReplacesOnlyWhatTheReadingSays) {
    DescriptorFilter filter;
    filter.setBPM(80, 120);
    filter.setTonic("D");
    filter.setCategory("Drums");

    // The fields after the sentence are type, tempo, length and key. This tempo has an upper bound
    // alone.
    SentenceReading withTempo{"x", std::nullopt, Span{std::nullopt, 100.0}, std::nullopt, std::nullopt};
    const auto applied = withTempo.applied(filter);
    // The span is replaced as a whole: the old minimum of 80 is cleared, not combined with the new
    // maximum of 100.
    EXPECT_EQ(applied.currentBPMMin(), std::nullopt);
    EXPECT_EQ(applied.currentBPMMax(), 100.0);
    EXPECT_EQ(applied.currentTonic(), "D");
    EXPECT_EQ(applied.currentCategory(), "Drums");
    EXPECT_TRUE(applied.kindIsAny());

    SentenceReading kindAndKey{"x", Kind::loop, std::nullopt, Span{1.0, 2.0}, "A#"};
    // Starts from the same filter again. Its tempo is still 80-120, which also shows that the
    // first applied call returned a changed copy and left its argument alone.
    const auto other = kindAndKey.applied(filter);
    EXPECT_EQ(other.currentBPMMin(), 80.0);
    EXPECT_EQ(other.currentBPMMax(), 120.0);
    EXPECT_EQ(other.currentLengthMin(), 1.0);
    EXPECT_EQ(other.currentLengthMax(), 2.0);
    EXPECT_EQ(other.currentTonic(), "A#");
    EXPECT_TRUE(other.isKind(Kind::loop));
}

}  // namespace
}  // namespace velk
