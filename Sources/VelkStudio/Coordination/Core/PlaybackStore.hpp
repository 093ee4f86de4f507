#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Music/Playback/PlaybackRules.hpp"
#include "VelkCore/Features/Music/Sequencing/DrumSequencer.hpp"
#include "VelkCore/Features/Music/Sequencing/SequencerPlays.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

class Preferences;

// The playback side of the application: the play mode (saved on every
// assignment), the pending heard checks with their timers, the sounds the
// running sequencer makes audible, its transport, and the sample whose
// preview plays. Views read it; the model changes it.
class PlaybackStore {
public:
    // A pending heard timer: cancelling it keeps its delayed item from running.
    using Timer = CancelTokenPtr;

    explicit PlaybackStore(Preferences& defaults);

    PlaybackMode mode() const { return mode_.get(); }
    void setMode(PlaybackMode mode);
    const HeardGate& gate() const { return gate_.get(); }
    void setGate(HeardGate gate) { gate_.set(std::move(gate)); }
    // Notifies on every assignment.
    const SequencerPlayLedger& ledger() const { return ledger_.get(); }
    void setLedger(SequencerPlayLedger ledger) { ledger_.set(std::move(ledger)); }
    const std::map<std::int64_t, Timer>& timers() const { return timers_.get(); }
    void setTimers(std::map<std::int64_t, Timer> timers) { timers_.set(std::move(timers)); }
    // The sample whose user-started preview plays.
    std::optional<std::int64_t> preview() const { return preview_.get(); }
    void setPreview(std::optional<std::int64_t> id) { preview_.set(id); }
    const SequencerTransport& transport() const { return transport_.get(); }
    void setTransport(SequencerTransport transport) { transport_.set(std::move(transport)); }

    // The sequencer started or stopped; always notifies.
    void engineRunningChanged(bool running);
    // Steps shown while playing; nothing while stopped.
    void drumStepped(std::int64_t step);
    void melodyStepped(std::int64_t step);
    void clearDrumStep();

    // Drops the sample's preview, heard check and timer.
    void cancel(std::int64_t id);
    void cancelAll();

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"mode", &mode_},       {"gate", &gate_},           {"ledger", &ledger_},
                {"timers", &timers_},   {"preview", &preview_},     {"transport", &transport_}};
    }

private:
    Preferences& defaults_;
    Observed<PlaybackMode> mode_;
    Observed<HeardGate> gate_;
    Observed<SequencerPlayLedger, Notify::always> ledger_;
    Observed<std::map<std::int64_t, Timer>> timers_;
    Observed<std::optional<std::int64_t>> preview_;
    Observed<SequencerTransport> transport_;
};

}  // namespace velk
