#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class AppModel;
class CollectionsState;
class DevicesState;
class GeoPoint;
class MapState;
class SearchCoordinator;
struct SampleRecord;
struct UsbSelection;

// What the library's data needs of the rest of the application model.
class LibraryDataHost : public ModelHost {
public:
    // Folder watching follows the added folders' paths.
    virtual void restartWatcher() = 0;
    // Changed categories may make recordings field recordings, or not.
    virtual void checkFieldRecordings() = 0;
    // Notes a call in the log of calls between areas (`placeholderCalls()`).
    virtual void notePlaceholder(std::string call) = 0;

    // What the lists read elsewhere: the text and sound search, the places'
    // revision and recording places, the samples of an area of a connected drive.
    virtual const SearchCoordinator& search() const = 0;
    virtual const CollectionsState& collections() const = 0;
    virtual std::int64_t placesRevision() const = 0;
    virtual const std::unordered_map<std::int64_t, GeoPoint>& locations() const = 0;
    virtual std::vector<SampleRecord> usbSamples(const UsbSelection& selection) const = 0;

    // The sound map follows the lists: its state, its dots redrawn, its
    // colours, and, while an analysis is shown on the map, the legend of
    // the current filter.
    virtual MapState& map() = 0;
    virtual void mapDotsChanged() = 0;
    virtual void refreshMapColoring() = 0;
    virtual void refreshMapLegendOfFilter() = 0;
};

}  // namespace velk
