/*
 * Builds the English phrases that are read aloud for a piano-roll note and for the sound map. Both
 * functions are pure: they take plain values, keep no state and return a finished string. The note
 * phrase first turns a position in steps into a bar and a step, then writes its numbers through
 * one locale-independent helper; counts of things go through Plural.
 */
#include "VelkCore/Features/App/Support/SpokenDescriptions.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "VelkCore/Model/Records/SoundDescriptors.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk::SpokenDescriptions {
namespace {

// Keeps the bar number of an absurdly late start finite and short.
constexpr double largestBarIndex = 1'000'000;

// Whole values as integers, others in six significant digits. Never through
// the C library's formatting: the process locale may write a decimal comma.
std::string number(double value) {
    // 2^63: the first double beyond a 64-bit integer.
    constexpr double integerLimit = 9'223'372'036'854'775'808.0;
    // The range test comes before the cast because converting a double outside the 64-bit range is
    // undefined. 3.0 gives "3", while 2.5 falls through to to_chars.
    if (std::isfinite(value) && value == std::trunc(value) && value >= -integerLimit && value < integerLimit)
        return std::to_string(static_cast<std::int64_t>(value));
    std::array<char, 32> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 6);
    return std::string(buffer.data(), written.ptr);
}

std::string duration(double length) {
    if (length == 0.25) return "a quarter step";
    if (length == 0.5) return "half a step";
    if (length == 1) return Plural::count(1, "%lld step", "%lld steps");
    return number(length) + " steps";
}

}  // namespace

// A start that is NaN or infinite is read as bar 1, step 1.
std::string melodyNote(int pitch, double start, double length, int stepsPerBar) {
    const double perBar = std::max(stepsPerBar, 1);
    double bar = 1;
    double step = 1;
    if (std::isfinite(start)) {
        const double quotient = start / perBar;
        // With 16 steps per bar, start 17 gives quotient 1.0625 and bar index 1, so bar 2 and step
        // 17 - 16 + 1 = 2. A negative start stays in the first bar, and the clamp below lifts its
        // step to 1.
        const double barIndex = std::trunc(quotient <= 0 ? 0 : std::min(quotient, largestBarIndex));
        bar = barIndex + 1;
        step = std::clamp(start - perBar * barIndex + 1, 1.0, perBar);
    }
    return NoteNames::name(pitch) + ", bar " + number(bar) + ", step " + number(step) + ", " + duration(length) +
           " long";
}

std::string soundMap(std::int64_t shown, std::int64_t total, std::int64_t groups,
                     const std::optional<std::string>& selected, const std::optional<std::string>& group) {
    const std::string samples = Plural::count(total, "%lld sample", "%lld samples");
    const std::string groupsText = Plural::count(groups, "%lld group", "%lld groups");
    std::string text;
    // With nothing filtered out the total is said once: "5 samples in 2 groups." Otherwise it
    // reads "3 of 5 samples shown, in 2 groups."
    if (shown == total) {
        text += samples;
        text += " in ";
    } else {
        text += Plural::grouped(shown);
        text += " of ";
        text += samples;
        text += " shown, in ";
    }
    text += groupsText;
    text += '.';
    if (!selected) {
        text += " Nothing selected.";
        return text;
    }
    text += " Selected: ";
    text += *selected;
    // The group is spoken only along with a selected sample; without a selection the function has
    // already returned.
    if (group) {
        text += ", in the group ";
        text += *group;
    }
    text += '.';
    return text;
}

}  // namespace velk::SpokenDescriptions
