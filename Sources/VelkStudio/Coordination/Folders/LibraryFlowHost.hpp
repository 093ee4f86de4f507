#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "VelkCore/Features/Library/Indexing/IndexingSchedule.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Support/State/DownloadProgress.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Coordination/Core/DemoMachinery.hpp"
#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class AppServices;
class IndexingState;
struct FolderRelocationState;
struct Onboarding;
struct SampleRecord;

// What the folders, their watching, relocation and the first run need of the
// rest of the application model. The model's adaptor is FoldersLink.cpp;
// tests give a double. The observed values are the coordinators' own; they
// reach them through here so a double can hold them instead.
class LibraryFlowHost : public ModelHost {
public:
    virtual AppServices& services() = 0;
    virtual IndexingState& indexing() = 0;

    // The added folders and whether the library is frozen: tracked reads.
    virtual const std::vector<RootRecord>& roots() const = 0;
    virtual void setRoots(std::vector<RootRecord> roots) = 0;
    virtual bool isLibraryFrozen() const = 0;

    virtual void startIndexing(const IndexingSchedule::Scan& scan) = 0;
    virtual void reloadSamples(bool refreshing) = 0;
    virtual void reloadCollections() = 0;
    // Reloads the analysis without the samples that went.
    virtual void loadAnalysisSnapshotAsync(const std::string& modelVersion) = 0;
    // The map's snapshot loaded again at once, then laid out anew.
    virtual void reloadAnalysisSnapshot(const std::string& modelVersion) = 0;

    // The library's own records (not the drives'), in order.
    virtual void forEachLibraryRecord(const std::function<void(const SampleRecord&)>& visit) const = 0;
    virtual bool hasLibraryRecords() const = 0;
    virtual const SampleRecord* sampleByID(std::int64_t id) const = 0;
    virtual std::unordered_set<std::int64_t> unavailableRootIDs() const = 0;
    virtual bool isDriveSample(std::int64_t id) const = 0;

    // Clears the focus without playing anything.
    virtual void clearFocus() = 0;
    virtual void selectAllSamples() = 0;
    virtual bool hasDevices() const = 0;
    // The manual category of the samples, as one undo step.
    virtual void setCategory(const std::vector<std::int64_t>& ids, const std::string& category) = 0;
    virtual void setProjectTempo(double bpm) = 0;
    virtual void maybePresentContributionPrompt() = 0;

    // Always notifies: the confirmation alert shows from it.
    virtual void setSampleRemoval(std::optional<SampleRemovalRequest> request) = 0;

    virtual const Onboarding& onboarding() const = 0;
    virtual void modifyOnboarding(const std::function<void(Onboarding&)>& change) = 0;
    virtual const FolderRelocationState& relocation() const = 0;
    virtual void modifyRelocation(const std::function<void(FolderRelocationState&)>& change) = 0;

    virtual const std::optional<DownloadProgress<DemoDownloadPhase>>& demoProgress() const = 0;
    virtual void setDemoProgress(std::optional<DownloadProgress<DemoDownloadPhase>> progress) = 0;
    virtual const std::optional<DemoPlan>& demoRetry() const = 0;
    virtual void setDemoRetry(std::optional<DemoPlan> plan) = 0;
    virtual DemoMachinery& demoMachinery() = 0;
    virtual DemoSequencer& sequencer() = 0;
};

}  // namespace velk
