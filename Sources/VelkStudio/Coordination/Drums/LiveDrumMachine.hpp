#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "VelkCore/Features/Music/Drums/DrumMachine.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"

namespace velk {

class MainQueue;
class SamplePlayer;

// The real drum machine behind the model's controls, on the sample player's
// decoded-buffer cache and sequencer nodes, so drums, melody and previews
// share one cache and one output. The machine is made by the first call that
// needs sound, so the output opens no earlier; tempo and volume given before
// are kept for it. The player's engine is started here, on the main queue
// where the player owns it.
class LiveDrumMachine final : public DrumMachineControls {
public:
    LiveDrumMachine(SamplePlayer& player, MainQueue& queue, DrumMachine::Callbacks callbacks = {});
    ~LiveDrumMachine() override;

    void setTempo(double bpm) override;
    void setVolume(float volume) override;
    void start() override;
    // A machine never made has nothing to stop.
    void stop() override;
    void update(const DrumPattern& pattern, const Sources& sources) override;
    void update(const MelodyPattern& melody, const Sources& sources) override;
    void audition(const std::string& track, std::int64_t pitch, double seconds) override;

    // The core machine, made first when needed.
    DrumMachine& machine();

private:
    void startEngine();

    SamplePlayer& player_;
    MainQueue& queue_;
    DrumMachine::Callbacks callbacks_;
    std::optional<double> tempo_;
    std::optional<float> volume_;
    std::unique_ptr<EngineDrumOutput> output_;
    std::unique_ptr<DrumMachine> machine_;
};

}  // namespace velk
