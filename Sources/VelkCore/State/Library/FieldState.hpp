#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Model/Records/RecordHash.hpp"
#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// One counter per kind of field-recording data beside the sample rows;
// views that show it reload when their counter moves. Counters wrap.
struct FieldRevision {
    std::int64_t species = 0;
    std::int64_t tags = 0;
    std::int64_t places = 0;

    void speciesChanged() { species = wrappingIncrement(species); }
    void tagsChanged() { tags = wrappingIncrement(tags); }
    void placesChanged() { places = wrappingIncrement(places); }

    bool operator==(const FieldRevision&) const = default;
    std::size_t hashValue() const { return hashFields(species, tags, places); }
};

// The observable signal that field data changed. Main thread only.
class FieldState {
public:
    const FieldRevision& revision() const { return revision_.get(); }
    void setRevision(FieldRevision revision) { revision_.set(revision); }

    // Each call notifies the observers of the revision once.
    void speciesChanged() { revision_.modify([](FieldRevision& r) { r.speciesChanged(); }); }
    void tagsChanged() { revision_.modify([](FieldRevision& r) { r.tagsChanged(); }); }
    void placesChanged() { revision_.modify([](FieldRevision& r) { r.placesChanged(); }); }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"revision", &revision_}};
    }

private:
    Observed<FieldRevision> revision_;
};

}  // namespace velk

VELK_STD_HASH(velk::FieldRevision);
