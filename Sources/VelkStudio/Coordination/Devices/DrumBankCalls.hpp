#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velk {

// The drum machine and sequencer calls that trying a card's bank in the drum
// machine makes. The drums coordinator answers them in the application;
// RecordingDrumBankCalls keeps them for tests of the devices alone.
class DrumBankCalls {
public:
    virtual ~DrumBankCalls() = default;
    // Makes the drum machine when there is none yet, then stops it.
    virtual void stopDrumMachine() = 0;
    // A named sequencer gesture: the outermost one names the undo step its
    // close records; inner ones only deepen it.
    virtual void beginSequencerEdit(const std::string& name) = 0;
    virtual void finishSequencerEdit() = 0;
    // After the pattern was replaced: the machine plays it, the track list
    // follows it and it is saved soon.
    virtual void pushDrumPattern() = 0;
    virtual void updateDrumTracks() = 0;
    virtual void storeDrumPatternSoon() = 0;
    // Appends the samples as drum tracks, in order.
    virtual void addToDrums(const std::vector<std::int64_t>& ids) = 0;
};

// Keeps every call in order ("addToDrums 3,1"); a closed outermost gesture
// is handed to `stepRecorded` by its name (the application's undo list).
class RecordingDrumBankCalls final : public DrumBankCalls {
public:
    void stopDrumMachine() override {
        if (!madeMachine) calls.push_back("makeDrumMachine");
        madeMachine = true;
        calls.push_back("stop");
    }
    void beginSequencerEdit(const std::string& name) override {
        calls.push_back("beginEdit " + name);
        if (depth_++ == 0) openEdit_ = name;
    }
    void finishSequencerEdit() override {
        calls.push_back("finishEdit");
        if (depth_ == 0 || --depth_ > 0) return;
        if (stepRecorded) stepRecorded(openEdit_);
    }
    void pushDrumPattern() override { calls.push_back("pushDrumPattern"); }
    void updateDrumTracks() override { calls.push_back("updateDrumTracks"); }
    void storeDrumPatternSoon() override { calls.push_back("storeDrumPatternSoon"); }
    void addToDrums(const std::vector<std::int64_t>& ids) override {
        std::string call = "addToDrums ";
        for (std::size_t i = 0; i < ids.size(); ++i) call += (i ? "," : "") + std::to_string(ids[i]);
        calls.push_back(call);
    }

    bool madeMachine = false;
    std::vector<std::string> calls;
    std::function<void(const std::string&)> stepRecorded;

private:
    int depth_ = 0;
    std::string openEdit_;
};

}  // namespace velk
