/*
 * Checks the sentence a screen reader gets for a note in the melody editor, from the pitch name to
 * the bar, step and length. One table of inputs and sentences serves two tests: the first runs it
 * under the current locale, the second under a German one, where the C library would print a
 * decimal comma.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "VelkCore/Features/App/Support/SpokenDescriptions.hpp"

namespace velk {
namespace {

// start and length are counted in steps, with start from 0, while the sentence counts bars and
// steps from 1.
struct NoteCase {
    int pitch;
    double start;
    double length;
    int stepsPerBar;
    const char* sentence;
};

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// With 16 steps to a bar, start 17 is one full bar plus one step: bar 2, step 2. Negative or
// non-finite starts read as 0, and huge ones stop at the last step of bar 1000001. A bar of zero
// or fewer steps counts as one step, so start 5 lands in bar 6. Pitches are held to the range C-1
// to G9.
const NoteCase noteCases[] = {
    {62, 17, 2, 16, "D4, bar 2, step 2, 2 steps long"},
    {60, 0, 1, 16, "C4, bar 1, step 1, 1 step long"},
    {60, 15.5, 1, 16, "C4, bar 1, step 16, 1 step long"},
    {60, -3, 1, 16, "C4, bar 1, step 1, 1 step long"},
    {60, notANumber, 1, 16, "C4, bar 1, step 1, 1 step long"},
    {60, std::numeric_limits<double>::infinity(), 1, 16, "C4, bar 1, step 1, 1 step long"},
    {60, 0.5, 1, 16, "C4, bar 1, step 1.5, 1 step long"},
    {60, 0, 0.25, 16, "C4, bar 1, step 1, a quarter step long"},
    {60, 0, 0.5, 16, "C4, bar 1, step 1, half a step long"},
    {60, 0, 0.75, 16, "C4, bar 1, step 1, 0.75 steps long"},
    {60, 0, 1.5, 16, "C4, bar 1, step 1, 1.5 steps long"},
    {60, 0, 1.0 / 3, 16, "C4, bar 1, step 1, 0.333333 steps long"},
    {60, 5, 1, 0, "C4, bar 6, step 1, 1 step long"},
    {60, 5, 1, -4, "C4, bar 6, step 1, 1 step long"},
    {200, 0, 1, 16, "G9, bar 1, step 1, 1 step long"},
    {-5, 0, 1, 16, "C-1, bar 1, step 1, 1 step long"},
    {60, 1e12, 1, 16, "C4, bar 1000001, step 16, 1 step long"},
};

TEST(SpokenDescriptionsTest, NoteSentences) {
    for (const auto& c : noteCases)
        EXPECT_EQ(SpokenDescriptions::melodyNote(c.pitch, c.start, c.length, c.stepsPerBar), c.sentence)
            << c.pitch << " " << c.start << " " << c.length << " " << c.stepsPerBar;
}

// Qt sets the process locale from the environment: a decimal comma never shows.
TEST(SpokenDescriptionsTest, NoteSentencesIgnoreTheProcessLocale) {
    // Copied at once, because a later setlocale call may overwrite the string it returned.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale changes nothing, so skipping here leaves no locale to put back.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale here";
    for (const auto& c : noteCases)
        EXPECT_EQ(SpokenDescriptions::melodyNote(c.pitch, c.start, c.length, c.stepsPerBar), c.sentence);
    std::setlocale(LC_ALL, before.c_str());
}

}  // namespace
}  // namespace velk
