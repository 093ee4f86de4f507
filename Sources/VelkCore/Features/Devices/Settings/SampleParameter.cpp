/*
 * Turns a setting's raw integer into the text a person reads, keeps values in range, and converts
 * kinds and groups to and from text. Titles and help come from a fixed table searched by id, while
 * ranges, choice names and divisors come from the parameter itself, so an id outside the table
 * still clamps and displays. The from-text functions search through toString, which keeps the two
 * directions inverse.
 */
#include "VelkCore/Features/Devices/Settings/SampleParameter.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {
namespace {

struct KnownSetting {
    std::string_view id;
    std::string_view title;
    std::string_view help;
};

// The stated size must follow the rows: an extra row does not compile, while a missing one leaves
// an entry with an empty id at the end. Ids must match the parameter's id exactly, or the title
// falls back to the id.
constexpr std::array<KnownSetting, 14> knownSettings{{
    {"bits", "Bit depth", "Lowers the bit depth for a crunchier sound. 16 is clean."},
    {"rate", "Sample rate", "The playback rate. Lower rates sound darker and grittier."},
    {"speed", "Speed", "Playback speed. 50 is normal; it changes pitch and length together."},
    {"pitch", "Pitch", "Shifts the pitch without changing the length. 1.00 is the original pitch."},
    {"quant", "Quantize", "Snaps pitch to a scale when the channel is played from a keyboard or sequencer."},
    {"filterType", "Filter", "Turns on the filter and chooses its kind."},
    {"filterFrequency", "Frequency", "Where the filter cuts. Needs a filter kind."},
    {"filterResonance", "Resonance", "How much the filter rings at the cutoff. Needs a filter kind."},
    {"level", "Level", "Playback volume. 50 is unity gain; the default of 30 leaves room when channels are mixed."},
    {"attack", "Attack", "How slowly the sound fades in. 0 is instant."},
    {"decay", "Decay", "How quickly the sound fades out. Higher is shorter; 0 plays it all."},
    {"loopMode", "Loop", "Whether and how the sound loops, and whether it plays only while the trigger is held."},
    {"crossfade", "Crossfade", "Smooths the join where the loop starts again."},
    {"reverse", "Reverse", "Plays the sound backwards."},
}};

// The pointer leads into the constant table, so it stays valid for the whole run; null means an
// unknown id.
const KnownSetting* knownSetting(std::string_view id) {
    const auto found =
        std::find_if(knownSettings.begin(), knownSettings.end(), [&](const KnownSetting& s) { return s.id == id; });
    return found == knownSettings.end() ? nullptr : &*found;
}

}  // namespace

// Unlike std::clamp, this stays defined when minimum exceeds maximum and then gives maximum. For 1
// to 99, 0 becomes 1 and 120 becomes 99.
std::int64_t SampleParameter::clamp(std::int64_t value) const { return std::min(std::max(value, minimum), maximum); }

std::string SampleParameter::title() const {
    const KnownSetting* known = knownSetting(id);
    return known ? std::string(known->title) : id;
}

std::string SampleParameter::help() const {
    const KnownSetting* known = knownSetting(id);
    return known ? std::string(known->help) : std::string();
}

std::string SampleParameter::choiceTitle(std::int64_t index) const {
    // Names count from 0: with five of them, 4 is the last and 5 comes back as "5".
    if (index < 0 || index >= static_cast<std::int64_t>(choices.size())) return NumberText::integer(index);
    return choices[static_cast<std::size_t>(index)];
}

std::string SampleParameter::displayText(std::int64_t value) const {
    switch (kind) {
        case Kind::toggle: return value == 0 ? "Off" : "On";
        // The value itself is the index, not its distance from minimum, so names line up when
        // minimum is 0.
        case Kind::choice: return choiceTitle(value);
        case Kind::number:
            if (displayDivisor == 1) return NumberText::integer(value);
            // With a divisor of 100, a stored 150 reads 1.50; dividing as double keeps the
            // fraction.
            return NumberText::fixed(static_cast<double>(value) / static_cast<double>(displayDivisor), 2);
    }
    // Reached only by a kind outside the enumerators, such as one cast from a number.
    return NumberText::integer(value);
}

std::optional<std::string> SampleParameter::channelNote() const {
    if (!channels) return std::nullopt;
    return "Channels " + NumberText::integer(channels->lower) + " to " + NumberText::integer(channels->upper) +
           " only";
}

std::string_view toString(SampleParameter::Kind kind) {
    switch (kind) {
        case SampleParameter::Kind::number: return "number";
        case SampleParameter::Kind::choice: return "choice";
        case SampleParameter::Kind::toggle: return "toggle";
    }
    return "number";
}

std::optional<SampleParameter::Kind> sampleParameterKindFrom(std::string_view raw) {
    using Kind = SampleParameter::Kind;
    // A new kind must join this list as well as toString, or its text would not be recognised.
    for (const auto kind : {Kind::number, Kind::choice, Kind::toggle})
        if (toString(kind) == raw) return kind;
    return std::nullopt;
}

std::string_view toString(SampleParameter::Group group) {
    switch (group) {
        case SampleParameter::Group::quality: return "quality";
        case SampleParameter::Group::envelope: return "envelope";
        case SampleParameter::Group::loop: return "loop";
    }
    return "quality";
}

std::optional<SampleParameter::Group> sampleParameterGroupFrom(std::string_view raw) {
    for (const auto group :
         {SampleParameter::Group::quality, SampleParameter::Group::envelope, SampleParameter::Group::loop})
        if (toString(group) == raw) return group;
    return std::nullopt;
}

std::string title(SampleParameter::Group group) {
    switch (group) {
        case SampleParameter::Group::quality: return "Quality";
        case SampleParameter::Group::envelope: return "Envelope";
        case SampleParameter::Group::loop: return "Loop";
    }
    // Unlike toString, a group outside the enumerators gives empty text here, not the first
    // group's name.
    return {};
}

}  // namespace velk
