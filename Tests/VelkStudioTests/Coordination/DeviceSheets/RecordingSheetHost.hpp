#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Sending/CollectionPlan.hpp"
#include "VelkCore/Features/Devices/Sending/SendTarget.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/DeviceSheets/DeviceSheetHost.hpp"

namespace velk::test {

// The send sheets' application: real devices state over settings in
// memory, a manual queue, and sends that wait for the test to answer them.
class RecordingSheetHost final : public DeviceSheetHost {
public:
    RecordingSheetHost() : state(memory) {}

    DevicesState& devices() override { return state; }
    Preferences& preferences() override { return settings(); }
    MainQueue& queue() override { return mainQueue; }
    DeviceTarget deviceTarget() override { return target; }
    std::int64_t deviceJoinEstimate(const DeviceProfile&) override { return joinEstimate; }
    void sendToDevice(const DevicePlan& plan, const std::string& driveID, Answer answer) override {
        sends.push_back({plan, driveID, std::move(answer)});
    }
    std::optional<CollectionInput> deviceCollectionInput(std::int64_t id) override {
        const auto found = collections.find(id);
        return found == collections.end() ? std::nullopt : std::optional(found->second);
    }
    void sendCollectionToDevice(const DeviceCollectionPlan& plan, const std::string& driveID,
                                Answer answer) override {
        collectionSends.push_back({plan, driveID, std::move(answer)});
    }
    void showFailure(const std::string& sentence) override { failures.push_back(sentence); }
    std::int64_t looseFileBytes(const DeviceLayout&, const std::filesystem::path& volume) override {
        return looseBytes ? looseBytes(volume) : 0;
    }

    Preferences& settings() { return memory; }

    struct Send {
        DevicePlan plan;
        std::string driveID;
        Answer answer;
    };
    struct CollectionSend {
        DeviceCollectionPlan plan;
        std::string driveID;
        Answer answer;
    };

    InMemoryPreferences memory;
    DevicesState state;
    ManualMainQueue mainQueue;
    DeviceTarget target;
    std::int64_t joinEstimate = 0;
    std::map<std::int64_t, CollectionInput> collections;
    std::vector<Send> sends;
    std::vector<CollectionSend> collectionSends;
    std::vector<std::string> failures;
    std::function<std::int64_t(const std::filesystem::path&)> looseBytes;
};

// A connected drive of `device` named `name` whose id is `name` + "-ID".
inline DeviceDrive sheetDrive(const DeviceProfile& device, const std::string& name) {
    return DeviceDrive{UsbDrive{"/media/u/" + name, name, "FAT32", {}, {}, false, name + "-ID"}, device};
}

// A bank with `filled` slots of `slots`.
inline DeviceBank sheetBank(std::optional<std::string> set, std::int64_t number, std::set<std::int64_t> filled,
                            std::int64_t slots = 8) {
    DeviceBank bank;
    bank.set = std::move(set);
    bank.number = number;
    bank.filled = std::move(filled);
    bank.slotCount = slots;
    return bank;
}

}  // namespace velk::test
