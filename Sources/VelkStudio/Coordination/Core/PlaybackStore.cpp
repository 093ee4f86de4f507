/*
 * Changes the observed playback values, mostly by altering a copy and setting it back, so a change
 * of several parts is stored as one. Cancelling covers the preview, the heard gate and the timers
 * together, which keeps the three in step for a sample.
 */
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"

namespace velk {

PlaybackStore::PlaybackStore(Preferences& defaults) : defaults_(defaults), mode_(PlaybackModes::load(defaults)) {}

void PlaybackStore::setMode(PlaybackMode mode) {
    PlaybackModes::save(mode, defaults_);
    mode_.set(mode);
}

void PlaybackStore::engineRunningChanged(bool running) {
    transport_.modify([running](SequencerTransport& transport) { transport.engineRunningChanged(running); });
}

void PlaybackStore::drumStepped(std::int64_t step) {
    SequencerTransport next = transport();
    // A step the transport turns down returns false, and the stored value is then not set at all.
    if (next.drumStepped(step)) setTransport(next);
}

void PlaybackStore::melodyStepped(std::int64_t step) {
    SequencerTransport next = transport();
    if (next.melodyStepped(step)) setTransport(next);
}

void PlaybackStore::clearDrumStep() {
    SequencerTransport next = transport();
    next.clearDrumStep();
    setTransport(next);
}

void PlaybackStore::cancel(std::int64_t id) {
    // Another sample's preview plays on.
    if (preview() == id) setPreview(std::nullopt);
    HeardGate next = gate();
    next.stop(id);
    setGate(std::move(next));
    auto timers = this->timers();
    if (const auto found = timers.find(id); found != timers.end()) {
        found->second->cancel();
        timers.erase(found);
        setTimers(std::move(timers));
    }
}

void PlaybackStore::cancelAll() {
    setPreview(std::nullopt);
    HeardGate next = gate();
    next.stopAll();
    setGate(std::move(next));
    // Tokens are cancelled while the map still holds them; emptying it comes last.
    for (const auto& [id, timer] : timers()) timer->cancel();
    setTimers({});
}

}  // namespace velk
