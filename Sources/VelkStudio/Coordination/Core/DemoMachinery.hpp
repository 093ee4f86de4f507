#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Support/State/DownloadProgress.hpp"
#include "VelkStudio/Composition/Window/Onboarding.hpp"

namespace velk {

// What copying the demo sounds into the user's folder did.
struct DemoCopyReport {
    std::int64_t copied = 0;
    std::int64_t skipped = 0;
    bool finished = true;
    // The sentence about files left as they were; none when none were.
    std::optional<std::string> skippedSummary;
};

// The starter project made of the demo sounds.
struct DemoProjectPlan {
    std::string grooveID;
    double bpm = 120;
    DrumPattern drums;
    MelodyPattern melody;
};

// The demo content the first-run flow drives: the sound table, the default
// folder, the download, the copy and the starter project. The flow calls it
// on the main queue except for fetch() and copy(), which run off it.
class DemoMachinery {
public:
    virtual ~DemoMachinery() = default;

    // The archive's expected size in bytes.
    static constexpr std::int64_t archiveSize = 10'859'060;

    virtual std::size_t soundCount() const = 0;
    // The archive's byte count, and whether it is downloaded (otherwise it
    // came with the program and is read from disk).
    virtual std::int64_t archiveBytes() const { return archiveSize; }
    virtual bool downloadsArchive() const { return true; }
    // The category a demo file is filed under, by its path inside the demo folder.
    virtual std::optional<std::string> category(const std::string& relativePath) const = 0;

    // <home>/Music/Tessmere/Demo.
    virtual std::string defaultFolder(const std::string& home) const = 0;
    // Makes the folder; gives the folders it had to create. Throws FolderError when it cannot.
    virtual std::vector<std::string> prepare(const std::string& folder) = 0;
    virtual bool isDefault(const std::string& chosen, const std::string& defaultFolder) const = 0;
    // Removes those of the folders that are still empty, deepest first.
    virtual void discardIfUnused(const std::vector<std::string>& created) = 0;
    // The added folder that holds `folder` (or is it), if any.
    virtual std::optional<std::string> libraryFolder(const std::string& folder,
                                                     const std::vector<std::string>& roots) const = 0;

    // Downloads, verifies and unpacks the archive; the folder of demo sounds.
    // Throws on any failure, CancellationError once `isCanceled` says so.
    // Progress may be reported from any thread.
    virtual std::string fetch(const std::function<void(const DownloadProgress<DemoDownloadPhase>&)>& progress,
                              const std::function<bool()>& isCanceled) = 0;
    virtual void discard(const std::string& folder) = 0;
    // Never replaces a file; stops early (finished false) when asked to.
    virtual DemoCopyReport copy(const std::string& from, const std::string& to,
                                const std::function<bool()>& isCanceled) = 0;

    // The project for the demo samples (relative path to sample id); none
    // when too few of them are in the library.
    virtual std::optional<DemoProjectPlan> makeProject(const std::map<std::string, std::int64_t>& demoSamples) = 0;
};

// The sequencer calls loading the demo project makes.
class DemoSequencer {
public:
    virtual ~DemoSequencer() = default;
    virtual bool drumsHaveTracks() const = 0;
    virtual bool melodyHasTracks() const = 0;
    // Opens one named edit; its close makes one undo step.
    virtual void beginEdit(const std::string& name) = 0;
    virtual void finishEdit() = 0;
    virtual std::string drumPresetID() const = 0;
    virtual void setDrumPresetID(const std::string& id) = 0;
    virtual void storeDrumPattern() = 0;
    virtual const DrumPattern& drumPattern() const = 0;
    virtual void setDrumPattern(const DrumPattern& pattern) = 0;
    virtual void pushDrumPattern() = 0;
    virtual void updateDrumTracks() = 0;
    virtual void storeDrumPatternSoon() = 0;
    virtual const MelodyPattern& melodyPattern() const = 0;
    virtual void setMelodyPattern(const MelodyPattern& pattern) = 0;
    virtual void pushMelodyPattern() = 0;
    virtual void storeMelodyPatternSoon() = 0;
    virtual void openDrums() = 0;
};

}  // namespace velk
