/*
 * Answers what the send sheets ask of the application by passing each question to the area of the
 * model that holds the answer. Sends, estimates and collection input go through one coordinator,
 * while samples, targets, drum tracks and trims come from the library, selection, drum and editor
 * areas. Where an area hands back whole records or tracks, they are cut down here to sample ids.
 * The two disk questions, loose bytes and file size, leave the model alone. The factory at the end
 * hands the object out under its interface, so callers need not know the concrete class.
 */
#include "VelkStudio/Coordination/DeviceSheets/DeviceSheetHost.hpp"

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {

namespace {

// Owns neither the model nor the queue: both are held by reference and must outlive the last
// shared pointer to this host.
class LiveDeviceSheetHost final : public DeviceSheetHost {
public:
    LiveDeviceSheetHost(AppModel& model, MainQueue& queue) : model_(model), queue_(queue) {}

    DevicesState& devices() override { return area<DevicesState>(model_); }
    Preferences& preferences() override { return area<Preferences>(model_); }
    MainQueue& queue() override { return queue_; }
    DeviceTarget deviceTarget() override { return sends().deviceTarget(); }
    std::int64_t deviceJoinEstimate(const DeviceProfile& device) override {
        return sends().deviceJoinEstimate(device);
    }
    void sendToDevice(const DevicePlan& plan, const std::string& driveID, Answer answer) override {
        sends().sendToDevice(plan, driveID, std::move(answer));
    }
    std::optional<CollectionInput> deviceCollectionInput(std::int64_t id) override {
        return sends().deviceCollectionInput(id);
    }
    void sendCollectionToDevice(const DeviceCollectionPlan& plan, const std::string& driveID,
                                Answer answer) override {
        sends().sendCollectionToDevice(plan, driveID, std::move(answer));
    }
    void showFailure(const std::string& sentence) override { area<MessagesCoordinator>(model_).showFailure(sentence); }
    std::int64_t looseFileBytes(const DeviceLayout& layout, const std::filesystem::path& volume) override {
        // The lister is local to the call and no member is touched, so a call off the main queue
        // shares nothing with the main one through this object.
        SystemCardLister lister;
        return DeviceStick(layout).looseFileBytes(volume, lister);
    }

    const SampleRecord* sampleRecord(std::int64_t id) override {
        return area<LibraryDataCoordinator>(model_).sampleByID()[id];
    }
    std::vector<std::int64_t> librarySamples(const std::vector<std::filesystem::path>& files) override {
        std::vector<std::int64_t> ids;
        // Ids are taken in the order the coordinator returns the records, which keeps the order
        // the interface promises.
        for (const SampleRecord& record : area<CollectionsCoordinator>(model_).librarySamples(files))
            ids.push_back(record.id);
        return ids;
    }
    std::vector<std::int64_t> actionTargets() override {
        // Held in a local so that begin and end below come from the same object, even if the call
        // returns a fresh container each time.
        const auto targets = area<SelectionState>(model_).actionTargets();
        return std::vector<std::int64_t>(targets.begin(), targets.end());
    }
    std::vector<std::int64_t> drumTrackSamples() override {
        std::vector<std::int64_t> ids;
        // Tracks without a sample are left out, but repeats stay: tracks holding 4, unassigned, 4
        // give 4, 4.
        for (const DrumTrack& track : area<DrumState>(model_).pattern().tracks)
            if (track.sampleID != DrumTrack::unassignedSampleID) ids.push_back(track.sampleID);
        return ids;
    }
    std::optional<SampleTrim> trim(std::int64_t id) override { return area<EditorState>(model_).trim(id); }
    std::optional<std::int64_t> fileSize(const std::filesystem::path& file) override {
        // With an error code the size call reports failure instead of throwing. The check has to
        // come before the cast, since a failed call returns the largest unsigned value, which
        // would turn into -1. An empty file is no failure and gives 0.
        std::error_code failed;
        const auto size = std::filesystem::file_size(file, failed);
        if (failed) return std::nullopt;
        return static_cast<std::int64_t>(size);
    }

private:
    DeviceSendsCoordinator& sends() { return area<DeviceSendsCoordinator>(model_); }

    AppModel& model_;
    MainQueue& queue_;
};

}  // namespace

std::shared_ptr<DeviceSheetHost> makeDeviceSheetHost(AppModel& model, MainQueue& queue) {
    return std::make_shared<LiveDeviceSheetHost>(model, queue);
}

}  // namespace velk
