#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"
#include "VelkCore/Features/Devices/Sending/CollectionPlan.hpp"
#include "VelkStudio/Coordination/DeviceSheets/DeviceSheetHost.hpp"

namespace velk {

// The state of the sheet that sends one whole collection to a drive: the
// collection read when it opens, the chosen drive and (for a device whose
// Pool lies in each set) the set; the device, drives, contents and plan are
// worked out afresh on every read. Main queue only. Held by a shared
// pointer: a send that answers after the sheet closed finds it gone and
// puts a failure on the error road instead.
class DeviceCollectionSheetModel : public std::enable_shared_from_this<DeviceCollectionSheetModel> {
public:
    DeviceCollectionSheetModel(std::shared_ptr<DeviceSheetHost> host, std::int64_t collectionID,
                               std::function<void()> dismiss);

    // What the sheet does when it is shown: reads the collection, picks the
    // first drive and its first named set.
    void open();

    std::optional<DeviceProfile> device() const;
    std::vector<DeviceDrive> drives() const;
    DeviceContents contents() const;
    std::vector<std::string> setNames() const;
    bool poolIsPerSet() const;
    std::optional<DeviceCollectionPlan> plan() const;

    const std::optional<DeviceSheetHost::CollectionInput>& input() const { return input_; }
    const std::optional<std::string>& driveID() const { return driveID_; }
    const std::optional<std::string>& setChoice() const { return setChoice_; }
    bool busy() const { return busy_; }
    const std::optional<std::string>& problem() const { return problem_; }

    // The user picked a drive: its first named set is chosen, whatever was before.
    void chooseDrive(const std::optional<std::string>& id);
    void chooseSet(std::optional<std::string> name) { setChoice_ = std::move(name); }
    bool canSend() const;
    // Hands the plan of this moment to the writes; nothing while one runs.
    void send();
    // Told when the sheet's own state changed outside a call of the view
    // (a send answered).
    void setOnChange(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    void answered(std::optional<std::string> failure);

    std::shared_ptr<DeviceSheetHost> host_;
    std::int64_t collectionID_;
    std::function<void()> dismiss_;
    std::optional<DeviceSheetHost::CollectionInput> input_;
    std::optional<std::string> driveID_;
    std::optional<std::string> setChoice_;
    bool busy_ = false;
    std::optional<std::string> problem_;
    std::function<void()> changed_;
};

}  // namespace velk
