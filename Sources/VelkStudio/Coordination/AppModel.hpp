#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/Library/Filtering/LibraryPhase.hpp"
#include "VelkCore/Support/State/Signal.hpp"

namespace velk {

class AppServices;
class LibraryState;
class MainQueue;
struct LibraryCache;
struct LibrarySnapshot;
struct SampleRecord;

// The plug-in catalogue reader start-up asks for; the effects subsystem
// provides the real one.
class EffectsWorkbench {
public:
    virtual ~EffectsWorkbench() = default;
    // Cancels a read that is running and starts again.
    virtual void readCatalog(bool reusingSaved) = 0;
    // A screenshot or performance run: any of the variables present, even empty.
    static bool isSnapshotOrPerfRun();
};

// Records catalogue reads until the effects subsystem exists.
class RecordingEffectsWorkbench final : public EffectsWorkbench {
public:
    void readCatalog(bool reusingSaved) override { reads.push_back(reusingSaved); }
    std::vector<bool> reads;
};

// The application's coordinator on the main queue. Making it opens
// nothing; bootstrap() opens the library off the main thread and publishes
// its first list.
class AppModel : public std::enable_shared_from_this<AppModel> {
public:
    struct Options {
        // The data folder holding "library.sqlite"; none: the user's.
        std::optional<std::filesystem::path> dataFolder;
        std::shared_ptr<EffectsWorkbench> effects;
    };

    static std::shared_ptr<AppModel> make(MainQueue& queue, Options options = {});
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    AppServices& services() { return *services_; }
    LibraryCache& cache() { return *cache_; }
    LibraryState& library() { return *library_; }
    const LibraryPhase& phase() const { return phase_; }
    EffectsWorkbench& effects() { return *effects_; }

    // Opens the library unless an open holds the claim or it is open.
    void bootstrap();
    // The main window's start-up steps once it has been drawn (or waited
    // for long enough): open the library when none is open, then start the
    // background services.
    void mainWindowReady();

    // The list the table shows: snapshot rows in display order.
    const LibrarySnapshot* snapshot() const { return snapshot_.get(); }
    const std::vector<std::int32_t>& visibleRows() const { return visibleRows_; }
    const SampleRecord& recordAt(std::int32_t row) const;
    // "1,234 samples" or "12 of 1,234 samples".
    std::string statusLine() const;
    // Emitted on the main queue each time a new list is published.
    Signal<> listChanged;
    // Emitted once the library could not be opened, with the reason.
    Signal<const std::string&> openFailed;

    // How often the library was opened and the start-up steps ran.
    int libraryOpens() const { return libraryOpens_; }
    int updateCheckStarts() const { return updateCheckStarts_; }
    int crashReportStarts() const { return crashReportStarts_; }

private:
    AppModel(MainQueue& queue, Options options);
    void publish();
    void inputsChanged();

    MainQueue& queue_;
    std::filesystem::path dataFolder_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<LibraryCache> cache_;
    std::unique_ptr<LibraryState> library_;
    std::shared_ptr<EffectsWorkbench> effects_;
    LibraryPhase phase_;
    std::shared_ptr<const LibrarySnapshot> snapshot_;
    std::vector<std::int32_t> order_;
    std::vector<std::int32_t> visibleRows_;
    int libraryOpens_ = 0;
    int updateCheckStarts_ = 0;
    int crashReportStarts_ = 0;
};

}  // namespace velk
