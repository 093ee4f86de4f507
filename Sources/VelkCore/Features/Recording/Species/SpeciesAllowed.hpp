#pragma once

// Which species may live at one place: a set of names, or the location
// model's verdict as bits over its own label list. Immutable, shared freely
// between threads.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

class SpeciesLabels;

class SpeciesAllowed {
public:
    // The names form: exactly these scientific names (none by default).
    SpeciesAllowed() = default;
    explicit SpeciesAllowed(std::set<std::string, std::less<>> names);
    SpeciesAllowed(std::initializer_list<std::string> names);
    // The geo form: bit i for geo label i when its probability reaches
    // `threshold` (a probability equal to it is allowed).
    SpeciesAllowed(const std::vector<float>& probabilities, SpeciesLabels geoLabels, float threshold);

    // Species the location model does not know are never filtered out.
    bool contains(std::string_view scientific) const;
    // Geo labels allowed at the place; 0 for the names form.
    std::int64_t listedCount() const;
    // Bit i set when `contains` holds for detector label i; (count + 63) / 64 words.
    std::vector<std::uint64_t> detectorMask(const SpeciesLabels& labels) const;

    // Over the names and bits only: the geo list that produced the bits is
    // not part of what is allowed.
    bool operator==(const SpeciesAllowed& other) const { return names_ == other.names_ && bits_ == other.bits_; }

private:
    std::set<std::string, std::less<>> names_;
    std::vector<std::uint64_t> bits_;
    std::shared_ptr<const SpeciesLabels> geoLabels_;
};

}  // namespace velk
