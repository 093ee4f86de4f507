/*
 * Gives a bank card its way into the model, with each call handed to the area that does the work.
 * Changes to banks and their samples go to the card edits; sends, drum loading, selection, grabs
 * and folder display go to their own areas. The rename marker is both set and read here, in the
 * same devices state the sidebar's menu writes to, so a bank rename begun there can be seen by the
 * card. No result or error comes back from the edits, since they return nothing.
 */
#include "VelkStudio/Coordination/Devices/BankCardModelCalls.hpp"

#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Devices/CardEditsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"

namespace velk {

namespace {

// Stateless apart from the model reference, so several cards may each have their own without
// getting out of step: what they read is looked up in the model at each call.
class ModelCalls final : public BankCardCalls {
public:
    explicit ModelCalls(AppModel& model) : model_(model) {}

    void renameBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number,
                    const std::string& name) override {
        area<CardEditsCoordinator>(model_).renameBank(drive, set, number, name);
    }
    void duplicateBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number) override {
        area<CardEditsCoordinator>(model_).duplicateBank(drive, set, number);
    }
    // Drive, set and number say where the bank is now, and the last argument names the set it goes
    // to. Both sets are optional strings, so swapping them would compile and move the wrong way.
    void moveBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number,
                  const std::optional<std::string>& toSet) override {
        area<CardEditsCoordinator>(model_).moveBank(drive, set, number, toSet);
    }
    void trashBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number) override {
        area<CardEditsCoordinator>(model_).trashBank(drive, set, number);
    }
    // The number picks the bank and the slot picks the sample inside it. Both are plain integers,
    // so their order is not checked by the compiler.
    void trashUsbSample(const std::string& drive, const std::optional<std::string>& set, std::int64_t number,
                        std::int64_t slot) override {
        area<CardEditsCoordinator>(model_).trashUsbSample(drive, set, number, slot);
    }
    void newBank(const std::string& drive, const std::optional<std::string>& set) override {
        area<CardEditsCoordinator>(model_).newBank(drive, set);
    }
    void openDeviceSend(const DeviceSendRequest& request) override {
        area<DeviceSendsCoordinator>(model_).openDeviceSend(request);
    }
    void loadBankIntoDrums(const std::vector<SampleRecord>& records) override {
        area<DevicesCoordinator>(model_).loadBankIntoDrums(records);
    }
    // The three flags are passed on in the same order as they arrive; being all bool, a mix-up
    // here would go unnoticed by the compiler.
    void select(std::int64_t id, bool play, bool keepSweep, bool keepSelection) override {
        area<FocusCoordinator>(model_).select(id, play, keepSweep, keepSelection);
    }
    void registerGrab(std::int64_t id) override { area<PlaybackCoordinator>(model_).registerGrab(id); }
    // An empty value ends a rename, a filled one names the set or bank being renamed. The optional
    // is taken by value, so it can be moved on without a second copy.
    void setRenamingUsb(std::optional<UsbRename> rename) override {
        area<DevicesState>(model_).setRenamingUsb(std::move(rename));
    }
    std::optional<UsbRename> renamingUsb() const override { return area<DevicesState>(model_).renamingUsb(); }
    std::optional<std::int64_t> selectedID() const override { return area<SelectionState>(model_).selectedID(); }
    std::vector<std::int64_t> actionTargets() const override { return area<SelectionState>(model_).actionTargets(); }
    void showFolders(const std::vector<std::filesystem::path>& folders) override {
        area<AppPlatform>(model_).showFolders(folders);
    }

private:
    AppModel& model_;
};

}  // namespace

// Hands out the class under its interface, owned by the caller; the model has to outlive it.
std::unique_ptr<BankCardCalls> makeBankCardModelCalls(AppModel& model) { return std::make_unique<ModelCalls>(model); }

}  // namespace velk
