#pragma once

#include <optional>
#include <string>

#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"

namespace velk {

// What a descriptive search sentence says that the browse filter understands:
// the kind of sound, a tempo range, a length range and a key. Everything else
// is left to the meaning search.
struct SentenceReading {
    // A range; an absent end is no bound on that side.
    struct Span {
        std::optional<double> min;
        std::optional<double> max;
        bool operator==(const Span&) const = default;
    };
    struct Limits {
        double lower;
        double upper;
    };
    static constexpr Limits tempoLimits{20, 300};
    static constexpr Limits lengthLimits{0.01, 600};
    static constexpr Limits lengthMillisecondLimits{10, 600000};

    std::string sentence;
    std::optional<DescriptorFilter::Kind> kind;
    std::optional<Span> tempo;
    std::optional<Span> length;  // seconds
    std::optional<std::string> tonic;

    bool operator==(const SentenceReading&) const = default;

    // None when the sentence names no kind, tempo, length or key.
    static std::optional<SentenceReading> read(const std::string& sentence);

    // A copy of the filter with the reading put in; category and moods stay.
    DescriptorFilter applied(const DescriptorFilter& filter) const;

    // A range text ("less than 2", "90 - 110") within the limits.
    static std::optional<Span> span(const std::string& text, Limits limits);
};

}  // namespace velk
