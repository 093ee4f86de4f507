/*
 * Answers the device send sheets from plain containers, so a test decides what a sheet sees and
 * can read back what it asked for. Lookups go to public maps and vectors the test fills
 * beforehand, and an id or path that is not there gives null or an empty optional. Sends and
 * failure sentences are appended in call order, and a send's callback stays with its record until
 * the test calls it. The devices state is built on the same in-memory preferences that the sheet
 * gets, so both work on one store. The free functions at the end build the drives, banks, sets and
 * Pool folders to put in that state.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Devices/Sending/CollectionPlan.hpp"
#include "VelkCore/Features/Devices/Sending/SendTarget.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/DeviceSheets/DeviceSheetHost.hpp"

namespace velk::test {

// The send sheets' application: real devices state over settings in
// memory, a manual queue, and sends that wait for the test to answer them.
class RecordingSheetHost final : public DeviceSheetHost {
public:
    // `memory` has to stay declared above `state`: members are constructed in the order of
    // declaration, and the state is given the preferences here.
    RecordingSheetHost() : state(memory) {}

    DevicesState& devices() override { return state; }
    Preferences& preferences() override { return settings(); }
    MainQueue& queue() override { return mainQueue; }
    DeviceTarget deviceTarget() override { return target; }
    std::int64_t deviceJoinEstimate(const DeviceProfile&) override { return joinEstimate; }
    // Nothing is answered here. The callback is moved into the record, so a test can look at the
    // sheet while the send is still pending and then call `answer` itself.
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
    // An unset `looseBytes` counts as 0 bytes; calling an empty std::function would throw.
    std::int64_t looseFileBytes(const DeviceLayout&, const std::filesystem::path& volume) override {
        return looseBytes ? looseBytes(volume) : 0;
    }

    // The pointer goes into `records` itself. Adding other records leaves it valid, as std::map
    // does not move its elements, but erasing that record does not.
    const SampleRecord* sampleRecord(std::int64_t id) override {
        const auto found = records.find(id);
        return found == records.end() ? nullptr : &found->second;
    }
    // Ids follow the order of `files`, and within one file the order of ids. A file that matches
    // no record is left out, and two records at the same path give both ids.
    std::vector<std::int64_t> librarySamples(const std::vector<std::filesystem::path>& files) override {
        std::vector<std::int64_t> ids;
        for (const auto& file : files)
            for (const auto& [id, record] : records)
                if (record.url() == file) ids.push_back(id);
        return ids;
    }
    std::vector<std::int64_t> actionTargets() override { return selected; }
    std::vector<std::int64_t> drumTrackSamples() override { return drumTracks; }
    std::optional<SampleTrim> trim(std::int64_t id) override {
        const auto found = trims.find(id);
        return found == trims.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::int64_t> fileSize(const std::filesystem::path& file) override {
        const auto found = fileSizes.find(file.string());
        return found == fileSizes.end() ? std::nullopt : std::optional(found->second);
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
    std::map<std::int64_t, SampleRecord> records;  // the library, by id
    std::vector<std::int64_t> selected;
    std::vector<std::int64_t> drumTracks;
    std::map<std::int64_t, SampleTrim> trims;
    std::map<std::string, std::int64_t> fileSizes;  // by path; others unreadable
};

// A connected drive of `device` named `name` whose id is `name` + "-ID".
inline DeviceDrive sheetDrive(const DeviceProfile& device, const std::string& name) {
    // The name decides the mount path and the id as well: "A" is mounted at /media/u/A with the id
    // "A-ID". Two drives of one test therefore need different names to be told apart.
    return DeviceDrive{UsbDrive{"/media/u/" + name, name, "FAT32", {}, {}, false, name + "-ID"}, device};
}

// A bank with `filled` slots of `slots`.
inline DeviceBank sheetBank(std::optional<std::string> set, std::int64_t number, std::set<std::int64_t> filled,
                            std::int64_t slots = 8) {
    // `filled` is taken as given and not compared with `slots`, so a test picks slot numbers that
    // fit the count.
    DeviceBank bank;
    bank.set = std::move(set);
    bank.number = number;
    bank.filled = std::move(filled);
    bank.slotCount = slots;
    return bank;
}

// A set named `name` (none: the card's loose banks) holding `banks`.
inline DeviceSet sheetSet(std::optional<std::string> name, std::vector<DeviceBank> banks = {}) {
    DeviceSet set;
    set.name = name;
    // The set's name replaces whatever set the banks were made with, so a bank cannot disagree
    // with the set that holds it.
    for (auto& bank : banks) bank.set = name;
    set.banks = std::move(banks);
    return set;
}

// A pool folder at `path`, named by its last part.
inline DevicePoolFolder sheetFolder(std::vector<std::string> path, std::vector<DevicePoolFolder> children = {}) {
    DevicePoolFolder folder;
    // The name is read before `path` is moved away, and `path` needs at least one part. {"A", "B"}
    // gives a folder named "B"; children keep the paths they came with.
    folder.name = path.back();
    folder.path = std::move(path);
    folder.children = std::move(children);
    return folder;
}

}  // namespace velk::test
