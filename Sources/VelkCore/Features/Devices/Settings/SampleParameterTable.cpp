/*
 * Holds the fixed settings table of one sampler, with the lookups and checks that work on such
 * tables. squidSalmple builds its table on first use and hands out the same object from then on.
 * Lookups return copies, so changing a result leaves the table as it was. problems only reports,
 * so acting on its sentences is up to the caller.
 */
#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"

#include <set>

namespace velk {
namespace {

// Rows are positional: id, kind, group, minimum, maximum, default, display divisor, choice names,
// channels. Four neighbouring fields are plain integers, so swapping two of them in
// SampleParameter would still compile and silently change the meaning of each row.
SampleParameterSpec makeSquidSalmpleSpec() {
    using Kind = SampleParameter::Kind;
    using Group = SampleParameter::Group;
    // The two ranges meet without overlapping, so speed and pitch never apply on a channel where
    // quant does.
    const SampleParameter::ChannelRange pitched{1, 5};
    const SampleParameter::ChannelRange quantised{6, 8};
    std::vector<SampleParameter> table{
        {"bits", Kind::number, Group::quality, 1, 16, 16, 1, {}, std::nullopt},
        {"rate", Kind::choice, Group::quality, 0, 7, 0, 1,
         {"44 kHz", "22 kHz", "14 kHz", "11 kHz", "9 kHz", "7 kHz", "6 kHz", "4 kHz"}, std::nullopt},
        {"speed", Kind::number, Group::quality, 1, 99, 50, 1, {}, pitched},
        {"pitch", Kind::number, Group::quality, 0, 400, 100, 100, {}, pitched},
        {"quant", Kind::choice, Group::quality, 0, 14, 0, 1,
         {"Off", "Chromatic", "Octave", "Major", "Minor", "Harmonic Minor", "Pentatonic Major", "Pentatonic Minor",
          "Lydian", "Phrygian", "Japanese", "Root and Fifth", "I Chord", "IV Chord", "VI Chord"},
         quantised},
        {"filterType", Kind::choice, Group::quality, 0, 4, 0, 1,
         {"Off", "Low Pass", "Band Pass", "Notch", "High Pass"}, std::nullopt},
        {"filterFrequency", Kind::number, Group::quality, 0, 99, 99, 1, {}, std::nullopt},
        {"filterResonance", Kind::number, Group::quality, 0, 99, 0, 1, {}, std::nullopt},
        {"level", Kind::number, Group::envelope, 1, 99, 30, 1, {}, std::nullopt},
        {"attack", Kind::number, Group::envelope, 0, 99, 0, 1, {}, std::nullopt},
        {"decay", Kind::number, Group::envelope, 0, 99, 0, 1, {}, std::nullopt},
        {"loopMode", Kind::choice, Group::loop, 0, 4, 0, 1,
         {"None", "Normal", "ZigZag", "Normal Gate", "ZigZag Gate"}, std::nullopt},
        {"crossfade", Kind::number, Group::loop, 0, 99, 0, 1, {}, std::nullopt},
        {"reverse", Kind::toggle, Group::loop, 0, 1, 0, 1, {}, std::nullopt},
    };
    return SampleParameterSpec{SampleParameterSpec::Format::squidBusyChunk, std::move(table)};
}

// maximum - minimum + 1 names, counted without overflow for extreme ranges.
bool hasOneNameEach(const SampleParameter& p) {
    // An inverted range passes only as the empty one, with maximum exactly one below minimum and
    // no names. minimum - 1 cannot overflow here, since a smaller maximum exists.
    if (p.maximum < p.minimum) return p.maximum == p.minimum - 1 && p.choices.empty();
    // For rate, 7 - 0 equals 8 - 1. With no names, size() - 1 wraps to the largest unsigned value,
    // which the full 64-bit range would match; the empty test rules that out.
    return static_cast<std::uint64_t>(p.maximum) - static_cast<std::uint64_t>(p.minimum) == p.choices.size() - 1 &&
           !p.choices.empty();
}

}  // namespace

std::optional<SampleParameter> SampleParameterSpec::parameter(std::string_view id) const {
    for (const SampleParameter& p : parameters)
        if (p.id == id) return p;
    return std::nullopt;
}

std::vector<SampleParameter> SampleParameterSpec::parametersIn(SampleParameter::Group group) const {
    std::vector<SampleParameter> found;
    for (const SampleParameter& p : parameters)
        if (p.group == group) found.push_back(p);
    return found;
}

std::vector<std::string> SampleParameterSpec::problems() const {
    std::vector<std::string> found;
    std::set<std::string, std::less<>> seen;
    for (const SampleParameter& p : parameters) {
        const std::string setting = "Setting " + p.id;
        // Each repeat after the first adds a sentence, and its other checks still run.
        if (!seen.insert(p.id).second) found.push_back(setting + " is listed twice.");
        if (p.maximum < p.minimum || p.defaultValue < p.minimum || p.defaultValue > p.maximum)
            found.push_back(setting + " has a default outside its range.");
        if (p.kind == SampleParameter::Kind::choice && !hasOneNameEach(p))
            found.push_back(setting + " needs one name for each value.");
        // displayText divides by this number.
        if (p.displayDivisor <= 0) found.push_back(setting + " needs a display divisor of 1 or more.");
    }
    return found;
}

const SampleParameterSpec& SampleParameterSpec::squidSalmple() {
    // Initialised once even if several threads make the first call, and kept until the program
    // ends, so the reference may be held.
    static const SampleParameterSpec table = makeSquidSalmpleSpec();
    return table;
}

// With a single format the argument is not looked at; a second one would need handling here and in
// sampleParameterFormatFrom.
std::string_view toString(SampleParameterSpec::Format) { return "squidBusyChunk"; }

std::optional<SampleParameterSpec::Format> sampleParameterFormatFrom(std::string_view raw) {
    if (raw == "squidBusyChunk") return SampleParameterSpec::Format::squidBusyChunk;
    return std::nullopt;
}

}  // namespace velk
