/*
 * Builds the banks, sample records and card inputs that tests hand to BankCardValues, and takes
 * the place of the application behind BankCardCalls. bankInputs joins a bank and its samples with
 * a drive and the layout of one device profile. RecordingCardCalls carries nothing out: its
 * operations append a line of text to one list in call order, and some also keep their argument.
 * Its const queries return plain fields, which a test may set before the call under test.
 */
#pragma once

// Bank cards on small fixtures: records in slots, the card's inputs for a
// device, and calls that record what a card asked of the application.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/DriveFixtures.hpp"
#include "VelkStudio/Composition/Devices/BankCardValues.hpp"

namespace velk::test {

// The path is stored as given and is not checked against the slot under which a test files the
// record, so the caller keeps the two in step.
inline SampleRecord bankSample(std::int64_t id, const std::string& relPath, const std::string& name = "",
                               double duration = 0.8) {
    SampleRecord record{};
    record.id = id;
    record.rootPath = "/media/u/CARD/ALM022";
    record.relPath = relPath;
    // An empty name is replaced, so id 7 without a name becomes "sample 7" and a record built here
    // has a text to show.
    record.name = name.empty() ? "sample " + std::to_string(id) : name;
    record.ext = "wav";
    record.duration = duration;
    return record;
}

// A bank of `profile` on the drive "CARD" (none: the drive is gone).
inline BankCardInputs bankInputs(const DeviceProfile& profile, DeviceBank bank, BankSamples samples = {},
                                 bool connected = true, std::vector<std::optional<std::string>> setNames = {}) {
    // Without a connection the optional stays empty while bank, samples and layout are still
    // filled in, so a test can see what depends on the drive alone.
    std::optional<DeviceDrive> drive;
    if (connected) drive = deviceDrive("CARD", "CARD", profile);
    // The layout is made from the profile and not from the drive, so it is there even when the
    // drive is gone.
    return BankCardInputs{std::move(bank), std::move(samples), drive, DeviceLayout(profile), std::move(setNames)};
}

// The filled slots are not derived from any sample records. A test that needs a slot both filled
// and backed by a record passes the number here and the record to bankInputs.
inline DeviceBank squidBank(std::int64_t number, std::set<std::int64_t> filled = {}, std::string name = "",
                            std::optional<std::string> set = std::nullopt) {
    DeviceBank bank;
    bank.set = std::move(set);
    bank.number = number;
    bank.name = std::move(name);
    bank.filled = std::move(filled);
    // Fixed at eight whatever profile the bank is later paired with; banks of another size are
    // built by hand in the tests.
    bank.slotCount = 8;
    return bank;
}

// Every call a card made, one line each ("trashBank CARD - 2").
class RecordingCardCalls final : public BankCardCalls {
public:
    std::vector<std::string> calls;
    // Written by setRenamingUsb and read back by renamingUsb, so a rename started through the
    // recorder is seen by later queries.
    std::optional<UsbRename> marker;
    std::optional<std::int64_t> selected;
    // No call changes this; a test sets it to choose what actionTargets answers.
    std::vector<std::int64_t> targets;
    std::vector<DeviceSendRequest> sends;
    std::vector<std::vector<std::int64_t>> drums;
    std::vector<std::vector<std::filesystem::path>> shown;

    // A bank outside a named set gets "-" for the set: "CARD - 2" against "CARD Live 2".
    static std::string place(const std::string& drive, const std::optional<std::string>& set, std::int64_t number) {
        return drive + " " + set.value_or("-") + " " + std::to_string(number);
    }
    void renameBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number,
                    const std::string& name) override {
        calls.push_back("renameBank " + place(drive, set, number) + " " + name);
    }
    void duplicateBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number) override {
        calls.push_back("duplicateBank " + place(drive, set, number));
    }
    void moveBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number,
                  const std::optional<std::string>& toSet) override {
        calls.push_back("moveBank " + place(drive, set, number) + " to " + toSet.value_or("-"));
    }
    void trashBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number) override {
        calls.push_back("trashBank " + place(drive, set, number));
    }
    void trashUsbSample(const std::string& drive, const std::optional<std::string>& set, std::int64_t number,
                        std::int64_t slot) override {
        calls.push_back("trashUsbSample " + place(drive, set, number) + " slot " + std::to_string(slot));
    }
    void newBank(const std::string& drive, const std::optional<std::string>& set) override {
        calls.push_back("newBank " + drive + " " + set.value_or("-"));
    }
    void openDeviceSend(const DeviceSendRequest& request) override {
        calls.push_back("openDeviceSend");
        sends.push_back(request);
    }
    // Keeps the ids alone, in the order received, which is what lets a test check slot order.
    void loadBankIntoDrums(const std::vector<SampleRecord>& records) override {
        calls.push_back("loadBankIntoDrums");
        std::vector<std::int64_t> ids;
        for (const auto& record : records) ids.push_back(record.id);
        drums.push_back(ids);
    }
    void select(std::int64_t id, bool play, bool keepSweep, bool keepSelection) override {
        // Flags appear in the text when true and are left out when false, so "select 5 play" also
        // proves that keepSweep and keepSelection were false.
        calls.push_back("select " + std::to_string(id) + (play ? " play" : "") + (keepSweep ? " keepSweep" : "") +
                        (keepSelection ? " keepSelection" : ""));
        selected = id;
    }
    void registerGrab(std::int64_t id) override { calls.push_back("registerGrab " + std::to_string(id)); }
    void setRenamingUsb(std::optional<UsbRename> rename) override {
        // The line tells a start from a clear but not which bank is meant; for that a test looks
        // at marker.
        calls.push_back(rename ? "setRenamingUsb bank" : "setRenamingUsb none");
        marker = std::move(rename);
    }
    std::optional<UsbRename> renamingUsb() const override { return marker; }
    std::optional<std::int64_t> selectedID() const override { return selected; }
    std::vector<std::int64_t> actionTargets() const override { return targets; }
    void showFolders(const std::vector<std::filesystem::path>& folders) override {
        calls.push_back("showFolders");
        shown.push_back(folders);
    }
};

}  // namespace velk::test
