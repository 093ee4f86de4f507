#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/PoolOutline.hpp"
#include "VelkCore/Support/State/DownloadProgress.hpp"
#include "VelkCore/Support/State/UndoList.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Composition/Window/Onboarding.hpp"

namespace velk {

class AppServices;
class DevicesState;
class IndexingState;
class LibraryPhase;
class LibraryState;
class PlaybackStore;
class SelectionState;
class SplitState;
class SoundSearchState;
struct RootRecord;
struct SidebarSelection;

// What the main window's main area, status bar, and the area around the sample
// list need of the application model. The model implements
// it; tests may give a double.
class WindowHost {
public:
    virtual ~WindowHost() = default;

    virtual AppServices& services() = 0;
    virtual LibraryState& library() = 0;
    virtual DevicesState& devices() = 0;
    virtual IndexingState& indexingState() = 0;
    // The status bar shows a join or a split while it writes.
    virtual bool isJoinRunning() const = 0;
    virtual const SplitState& splitState() const = 0;
    virtual SelectionState& selectionState() = 0;
    virtual PlaybackStore& playbackStore() = 0;

    // Observed values the window's inputs are made of.
    virtual const std::vector<RootRecord>& roots() const = 0;
    virtual const LibraryPhase& libraryPhase() const = 0;
    virtual bool isLibraryFrozen() const = 0;
    virtual const std::optional<DownloadProgress<DemoDownloadPhase>>& demoProgress() const = 0;
    virtual const std::optional<DemoPlan>& demoRetry() const = 0;
    virtual const Onboarding& onboarding() const = 0;
    virtual const std::string& statusMessage() const = 0;
    virtual const std::vector<std::int32_t>& visibleRows() const = 0;
    virtual std::int64_t listTotal() const = 0;
    virtual bool listRankedBySound() const = 0;
    virtual std::int64_t failedCount() const = 0;
    virtual const std::string& patternSaveProblem() const = 0;
    virtual const UndoList<UndoStep>& undoList() const = 0;
    virtual const SoundSearchState& soundSearchState() const = 0;
    virtual bool searchPending() const = 0;
    virtual bool listeningModelGettingReady() const { return false; }
    virtual std::optional<PoolLayout> poolLayout() const = 0;

    // What the window's buttons start elsewhere.
    virtual void startDemo(const DemoPlan& plan) = 0;
    virtual void setSearchText(const std::string& text) = 0;
    virtual void selectSidebar(const SidebarSelection& selection) = 0;
    virtual void chooseFolder() = 0;
    virtual void chooseDemoFolder() = 0;
};

}  // namespace velk
