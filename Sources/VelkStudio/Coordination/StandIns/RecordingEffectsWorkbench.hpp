/*
 * Stands in for the effects drawer and its live session without processing any sound. Opening,
 * refreshing and closing append to one ordered list, `drawerCalls`, while other requests go to
 * counters or lists of their own. State that the application reads back, such as the chain, the
 * tail or the activity, is whatever the test put in the public fields. Only open and closeDrawer
 * change the drawer's state by themselves, and they also set an observed value so that those
 * watching isOpen learn of it.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"

namespace velk {

// Records catalogue reads until the effects subsystem exists.
class RecordingEffectsWorkbench final : public EffectsControls {
public:
    void readCatalog(bool reusingSaved) override { reads.push_back(reusingSaved); }
    void setVolume(float volume) override { volumes.push_back(volume); }
    // Two ways to true: `activeChain` forces it, or the drawer is open, enabled and has slots. An
    // open drawer with the default `enabled` and 0 slots gives false; setting `slots` to 1 gives
    // true.
    bool hasActiveChain() const override { return activeChain || (drawerOpen && enabled && slots > 0); }
    void stopPreview() override { ++previewStops; }
    // Opening and closing tell observers, as the workbench's do (a test
    // may also set `drawerOpen` alone).
    bool isOpen() const override {
        // Read for its effect on observation only, and the value is thrown away. The answer comes
        // from `drawerOpen`, so a test that sets that field directly is believed, but it does not
        // touch `openings_`.
        static_cast<void>(openings_.get());
        return drawerOpen;
    }
    bool drawerOpen = false;
    EffectChain chain() const override { return effectChain; }
    double tailSeconds() const override { return tail; }
    std::int64_t pictureRevision() const override { return revision; }
    bool isLive() const override { return live; }
    EffectChain liveSnapshot() override {
        // Counted before the scripted failure, so failed snapshots are included. A successful one
        // returns the same `effectChain` that chain() does.
        ++liveSnapshots;
        if (liveSnapshotFails) throw std::runtime_error("The live session did not answer.");
        return effectChain;
    }
    std::shared_ptr<EffectsRenderer> renderer() override { return bouncer; }
    Activity activity() const override { return phase; }
    void setSinks(Sinks given) override { sinks = std::move(given); }
    void open(const std::vector<SampleRecord>& samples, const Trims& trims, const ProtectedSources& sources) override {
        drawerOpen = true;
        drawerCalls.push_back(Drawer{"open", idsOf(samples), trims, sources});
        // Set last: an observer that reacts by reading isOpen or `drawerCalls` finds the new state
        // and the recorded call in place. closeDrawer keeps the same order.
        openings_.set(true);
    }
    void refresh(const std::vector<SampleRecord>& samples, const Trims& trims,
                 const ProtectedSources& sources) override {
        // Does not open the drawer; a refresh while it is closed is recorded and leaves
        // `drawerOpen` false.
        drawerCalls.push_back(Drawer{"refresh", idsOf(samples), trims, sources});
    }
    void closeDrawer() override {
        drawerOpen = false;
        drawerCalls.push_back(Drawer{"close", {}, {}, {}});
        openings_.set(false);
    }
    void prepareLive() override { ++liveStarts; }
    void beginPreview(const EffectsPlaybackPlan& plan) override { plans.push_back(plan); }
    void send(const VST3LiveCommand& command) override { commands.push_back(command); }

    // One call that opened, refreshed or closed the drawer.
    struct Drawer {
        std::string call;
        std::vector<std::int64_t> ids;
        Trims trims;
        ProtectedSources sources;
    };
    // Keeps the order of the samples and any duplicates, so a test can compare the ids with the
    // exact selection passed in.
    static std::vector<std::int64_t> idsOf(const std::vector<SampleRecord>& samples) {
        std::vector<std::int64_t> ids;
        for (const auto& sample : samples) ids.push_back(sample.id);
        return ids;
    }
    Activity phase = Activity::idle;
    Sinks sinks;
    std::vector<Drawer> drawerCalls;
    int liveStarts = 0;
    std::vector<EffectsPlaybackPlan> plans;
    std::vector<VST3LiveCommand> commands;
    // The drawer's switch and how many effects its chain holds: open,
    // enabled and not empty is an active chain (as is `activeChain`).
    bool enabled = true;
    int slots = 0;
    std::vector<bool> reads;
    EffectChain effectChain;
    double tail = 0;
    std::int64_t revision = 0;
    bool live = false;
    bool liveSnapshotFails = false;
    int liveSnapshots = 0;
    std::shared_ptr<EffectsRenderer> bouncer;
    int previewStops = 0;
    std::vector<float> volumes;
    bool activeChain = false;

private:
    Observed<bool> openings_{false};
};

}  // namespace velk
