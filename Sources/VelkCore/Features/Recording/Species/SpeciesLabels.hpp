#pragma once

// The names behind the species models' outputs: a label list gives output i
// its scientific and common name and its kind. Lists are immutable values,
// shared freely between threads.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VelkCore/Model/Records/SpeciesKinds.hpp"

namespace velk {

struct SpeciesLabel {
    std::string scientific;
    std::string common;
    SpeciesKind kind = SpeciesKind::other;

    bool operator==(const SpeciesLabel&) const = default;
};

class SpeciesLabels {
public:
    // The classifier's list (a line per classifier output) and the location
    // model's list.
    static constexpr std::string_view detectorFile = "species_labels.txt";
    static constexpr std::string_view geoFile = "species_geo_labels.txt";

    // A list file's text: a line per label, split at every line break (LF,
    // CR, CR LF, VT, FF, NEL, LS, PS), fields at every tab, nothing trimmed;
    // "scientific<TAB>common[<TAB>class[<TAB>order]]". A line of fewer than
    // two fields or with an empty first field is skipped.
    explicit SpeciesLabels(std::string_view text);
    explicit SpeciesLabels(std::vector<SpeciesLabel> species);

    // The list file of that name through the model locator's resources;
    // nothing when it is missing, not UTF-8 or holds no label.
    static std::optional<SpeciesLabels> load(std::string_view name);

    const std::vector<SpeciesLabel>& species() const { return species_; }
    const std::vector<SpeciesLabel>& speciesNames() const { return species_; }

    // Through the scientific name; a name listed twice gives its later position.
    std::optional<std::size_t> indexOfScientific(std::string_view scientific) const;
    std::optional<SpeciesKind> kindOfScientific(std::string_view scientific) const;

private:
    std::vector<SpeciesLabel> species_;
    std::unordered_map<std::string, std::size_t> indexByScientific_;
};

}  // namespace velk

template <>
struct std::hash<velk::SpeciesLabel> {
    std::size_t operator()(const velk::SpeciesLabel& label) const noexcept;
};
