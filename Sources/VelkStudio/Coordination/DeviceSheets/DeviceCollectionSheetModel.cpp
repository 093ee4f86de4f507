/*
 * Prepares the sending of one collection to a device drive and carries the answer back to the
 * sheet. The device decides which drives are listed, the chosen drive decides the contents, and
 * these together with the collection's input and the set choice make the plan. A send runs from a
 * plan built at that moment, with the busy flag set until the answer clears it. Success dismisses
 * the sheet, while a failure keeps it open with the problem shown.
 */
#include "VelkStudio/Coordination/DeviceSheets/DeviceCollectionSheetModel.hpp"

#include "VelkCore/Features/Devices/Cards/DevicePlaces.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"

namespace velk {

namespace {

// Unnamed sets are skipped; with no named set at all there is no choice to preselect.
std::optional<std::string> firstSetName(const DeviceContents& contents) {
    for (const DeviceSet& set : contents.sets)
        if (set.name) return set.name;
    return std::nullopt;
}

}  // namespace

DeviceCollectionSheetModel::DeviceCollectionSheetModel(std::shared_ptr<DeviceSheetHost> host,
                                                       std::int64_t collectionID, std::function<void()> dismiss)
    : host_(std::move(host)), collectionID_(collectionID), dismiss_(std::move(dismiss)) {}

void DeviceCollectionSheetModel::open() {
    input_ = host_->deviceCollectionInput(collectionID_);
    // The list depends only on the device, so it can be read before a drive is chosen. The drive
    // must be set before the next step, because contents() looks it up through driveID_.
    const auto listed = drives();
    driveID_ = listed.empty() ? std::nullopt : std::optional(listed.front().id());
    setChoice_ = firstSetName(contents());
}

std::optional<DeviceProfile> DeviceCollectionSheetModel::device() const {
    const DevicesState& devices = host_->devices();
    // A device named by the device state wins; otherwise the first connected one serves, and with
    // none connected the sheet has no device, no drives and no plan.
    if (devices.collectionDevice()) return devices.collectionDevice();
    auto connected = devices.connectedProfiles();
    if (connected.empty()) return std::nullopt;
    return std::move(connected.front());
}

std::vector<DeviceDrive> DeviceCollectionSheetModel::drives() const {
    const auto chosen = device();
    std::vector<DeviceDrive> listed;
    if (!chosen) return listed;
    for (const DeviceDrive& drive : host_->devices().drives())
        if (drive.device.id == chosen->id) listed.push_back(drive);
    return listed;
}

DeviceContents DeviceCollectionSheetModel::contents() const {
    if (!driveID_) return {};
    // A drive whose contents are not known reads as an empty one, so the callers need no case of
    // their own for it.
    return host_->devices().contents(*driveID_).value_or(DeviceContents{});
}

std::vector<std::string> DeviceCollectionSheetModel::setNames() const {
    std::vector<std::string> names;
    for (const DeviceSet& set : contents().sets)
        if (set.name) names.push_back(*set.name);
    return names;
}

bool DeviceCollectionSheetModel::poolIsPerSet() const {
    const auto chosen = device();
    return chosen && chosen->layout().poolLayout().poolIsPerSet;
}

std::optional<DeviceCollectionPlan> DeviceCollectionSheetModel::plan() const {
    const auto chosen = device();
    if (!chosen || !input_) return std::nullopt;
    std::vector<DeviceCollectionPlan::Child> children;
    children.reserve(input_->children.size());
    for (const auto& child : input_->children) children.push_back({child.name, child.ids});
    const DeviceLayout layout = chosen->layout();
    // The set choice counts only where each set has its own pool. Elsewhere it is dropped, so a
    // choice left in setChoice_ cannot steer the plan.
    return DeviceCollectionPlan::make(input_->name, input_->own, children, contents(), layout,
                                      layout.poolLayout().poolIsPerSet ? setChoice_ : std::nullopt);
}

void DeviceCollectionSheetModel::chooseDrive(const std::optional<std::string>& id) {
    driveID_ = id;
    setChoice_ = firstSetName(contents());
}

// The cheap checks come first, since the plan is built anew on every call.
bool DeviceCollectionSheetModel::canSend() const {
    if (busy_ || !driveID_) return false;
    const auto planned = plan();
    return planned && !planned->isBlocked();
}

void DeviceCollectionSheetModel::send() {
    if (!canSend()) return;
    const auto planned = plan();
    busy_ = true;
    problem_.reset();
    // The answer holds the sheet weakly, so a pending send does not keep a closed sheet alive, but
    // holds the host strongly, so a late failure can still be shown.
    std::weak_ptr<DeviceCollectionSheetModel> sheet = weak_from_this();
    std::shared_ptr<DeviceSheetHost> host = host_;
    host_->sendCollectionToDevice(*planned, *driveID_, [sheet, host](std::optional<std::string> failure) {
        if (const auto alive = sheet.lock()) {
            alive->answered(std::move(failure));
        } else if (failure) {
            // Closed meanwhile: the sentence still reaches the user. A
            // success has already gone to the status line.
            host->showFailure(*failure);
        }
    });
}

// Runs while the send's callback holds a locked pointer, so the sheet outlives dismiss_ even if
// that drops its last other owner.
void DeviceCollectionSheetModel::answered(std::optional<std::string> failure) {
    busy_ = false;
    if (failure) {
        problem_ = std::move(failure);
        if (changed_) changed_();
        return;
    }
    if (changed_) changed_();
    if (dismiss_) dismiss_();
}

}  // namespace velk
