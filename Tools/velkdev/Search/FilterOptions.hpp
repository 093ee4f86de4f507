#pragma once

// The browse-filter options "velkdev filter" and "velkdev window" share:
// --kind RAW, --bpm MIN:MAX, --length MIN:MAX, --key TONIC, --category NAME
// and --mood NAME (repeatable). Either side of a range may be empty.

#include <optional>
#include <stdexcept>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "Options.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"

namespace velk {
class LibraryState;
}

namespace velkdev {

// A plain number; anything else is an error naming the text.
double number(std::string_view text);
// The value, or an error "Unknown <what>: <text>".
template <class T>
T parsed(std::optional<T> value, const std::string& what, const std::string& text) {
    if (!value) throw std::runtime_error("Unknown " + what + ": " + text);
    return *value;
}

struct FilterOptions {
    using Range = std::pair<std::optional<double>, std::optional<double>>;
    std::optional<velk::DescriptorFilter::Kind> kind;
    std::optional<Range> bpm, length;
    std::optional<std::string> tonic, category;
    std::vector<std::string> moods;

    static inline const std::vector<std::string> names{"--kind",  "--bpm",      "--length",
                                                        "--key", "--category", "--mood"};
    static FilterOptions read(const Options& options);
    // The filter the options describe.
    velk::DescriptorFilter descriptor() const;
    // The same, set through the filter bar's edits, one control at a time.
    void applyThroughBarEdits(velk::LibraryState& state) const;
};

}  // namespace velkdev
