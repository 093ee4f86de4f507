#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "VelkStudio/Coordination/Core/SoundHost.hpp"

namespace velk {

class AppServices;

// What saving and restoring the drum and melody documents need of the rest
// of the application model beside the sound areas' shared members.
class SequencerDocumentsHost : public SoundHost {
public:
    // The pending saves' generations, the restore flag and the once-a-run
    // report of a failed library check.
    virtual AppServices& services() = 0;
    virtual bool isSnapshotRun() const = 0;
    // The folder the documents live in; none: the user's data folder.
    virtual std::optional<std::filesystem::path> documentFolder() const = 0;
    // A sample of a connected drive, whose id does not outlast the drive.
    virtual bool isDriveSample(std::int64_t id) const = 0;

    // The drum and melody wiring once a document changed.
    virtual void pushDrumPattern() = 0;
    virtual void updateDrumTracks() = 0;
    virtual void setDrumsOpen(bool open) = 0;
    virtual void pushMelodyPattern() = 0;
    virtual void setMelodyOpen(bool open) = 0;
};

}  // namespace velk
