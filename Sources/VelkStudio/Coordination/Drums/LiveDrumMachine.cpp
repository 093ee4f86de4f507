/*
 * Passes the sequencer's controls on to one core drum machine that is built on demand: start,
 * update and audition build it through machine(), while tempo, volume and stop leave it unbuilt.
 */
#include "VelkStudio/Coordination/Drums/LiveDrumMachine.hpp"

#include <exception>

#include "VelkCore/Features/Music/Playback/AudioEngine.hpp"
#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

LiveDrumMachine::LiveDrumMachine(SamplePlayer& player, MainQueue& queue, DrumMachine::Callbacks callbacks)
    : player_(player), queue_(queue), callbacks_(std::move(callbacks)) {}

LiveDrumMachine::~LiveDrumMachine() = default;

DrumMachine& LiveDrumMachine::machine() {
    if (!machine_) {
        NodeGroup& nodes = player_.sequencerNodes();
        auto cache = player_.audioBufferCache();
        // The machine is handed a reference to the output, so the output comes first. It is also
        // declared first in the class, so it is destroyed after the machine.
        output_ = std::make_unique<EngineDrumOutput>(*player_.engine(), nodes, false);
        machine_ = std::make_unique<DrumMachine>(std::move(cache), *output_, queue_, callbacks_);
        // A tempo of 97.5 set before the first start was only stored, and reaches the machine
        // here. A value never set leaves the machine's own default.
        if (tempo_) machine_->setTempo(*tempo_);
        if (volume_) machine_->setVolume(*volume_);
    }
    return *machine_;
}

void LiveDrumMachine::setTempo(double bpm) {
    tempo_ = bpm;
    if (machine_) machine_->setTempo(bpm);
}

void LiveDrumMachine::setVolume(float volume) {
    volume_ = volume;
    if (machine_) machine_->setVolume(volume);
}

void LiveDrumMachine::startEngine() {
    AudioEngine* engine = player_.engine();
    // Runs on each start and audition, so an engine already running is left alone.
    if (!engine || engine->isRunning()) return;
    try {
        engine->start();
    } catch (const std::exception& error) {
        // Each kind of output throws its own errors; the machine then finds
        // the output stopped and stays silent, as the player does.
        Log::goingPast(Log::playback(), "The output could not be started for the drum machine", error);
    }
}

void LiveDrumMachine::start() {
    // Fetched before startEngine(), so a first call sets up the nodes and output before the engine
    // is asked to run.
    DrumMachine& drums = machine();
    startEngine();
    drums.start();
}

void LiveDrumMachine::stop() {
    if (machine_) machine_->stop();
}

void LiveDrumMachine::update(const DrumPattern& pattern, const Sources& sources) { machine().update(pattern, sources); }

void LiveDrumMachine::update(const MelodyPattern& melody, const Sources& sources) { machine().update(melody, sources); }

void LiveDrumMachine::audition(const std::string& track, std::int64_t pitch, double seconds) {
    DrumMachine& drums = machine();
    startEngine();
    drums.audition(track, pitch, seconds);
}

}  // namespace velk
