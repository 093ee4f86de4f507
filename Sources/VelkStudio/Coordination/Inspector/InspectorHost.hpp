#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Model/Records/Places.hpp"

namespace velk {

class EditorState;
class LibraryState;
class LibraryStore;
class SampleTable;
class SelectionState;
struct LibraryCache;
struct UndoStep;

// What the inspector needs of the application model. The model implements
// it; tests may give a double.
class InspectorHost {
public:
    virtual ~InspectorHost() = default;

    // The open store; none without an open library.
    virtual LibraryStore* store() = 0;
    // The drives' samples and the selection's reading kept between refreshes.
    virtual LibraryCache& cache() = 0;
    virtual LibraryState& library() = 0;
    virtual SelectionState& selectionState() = 0;
    virtual EditorState& editorState() = 0;
    virtual const SampleTable& sampleByID() const = 0;
    virtual const std::unordered_map<std::int64_t, GeoPoint>& locations() const = 0;
    // After a place was written: the places again, and the species of those
    // recordings checked again.
    virtual void reloadLocations() = 0;
    virtual void placeChangedForSpecies(const std::vector<std::int64_t>& ids) = 0;
    // The user tempo of several samples (none: the detected tempo), one step.
    virtual void setBPM(const std::vector<std::int64_t>& ids, std::optional<double> bpm) = 0;
    virtual void show(const std::exception& error, const std::string& message) = 0;
    // Held weakly by undo steps that may outlive the model; one step on its history.
    virtual std::weak_ptr<void> lifetime() = 0;
    virtual void record(UndoStep step) = 0;
    // The device of the connected drive whose sample folder is `rootPath`,
    // and the devices owned or connected whose per-sample settings show.
    virtual std::optional<DeviceProfile> deviceHoldingRoot(const std::string& rootPath) const = 0;
    virtual std::vector<DeviceProfile> settingsDevices() const = 0;
};

}  // namespace velk
