#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VelkCore/Model/Records/Places.hpp"
#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

struct BitSet;
class FieldState;
struct LibraryView;

// What the recording places need of the application model. The model
// implements it; tests may give a double.
class PlacesHost : public ModelHost {
public:
    // The located rows the places list filters with, kept beside the list.
    virtual void setLocatedRows(BitSet rows) = 0;
    // Told when the places changed, so the field sections redraw.
    virtual FieldState& fieldState() = 0;
    // The places list: rebuilt, its pins, and the chosen pin's samples.
    virtual void refilterPlaces() = 0;
    virtual const LibraryView& placesView() const = 0;
    virtual void setSelectedPlaceIDs(std::optional<std::vector<std::int64_t>> ids) = 0;
    // The species checks of the background passes.
    virtual void refilterSpecies(const std::vector<std::int64_t>& ids) = 0;
    virtual void setDefaultSpeciesLocation(const std::optional<GeoPoint>& point) = 0;
};

}  // namespace velk
