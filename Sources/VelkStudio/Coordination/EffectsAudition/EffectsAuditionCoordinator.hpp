#pragma once

#include <cstdint>
#include <vector>

#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionHost.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

struct EffectsPlaybackPlan;
struct SampleRecord;

// The effects drawer as the model drives it: opening and closing, the
// samples it works on, its callbacks, and hearing a sample through the
// chain with the live "play" command.
class EffectsAuditionCoordinator {
public:
    explicit EffectsAuditionCoordinator(EffectsAuditionHost& host) : host_(host) {}
    EffectsAuditionCoordinator(const EffectsAuditionCoordinator&) = delete;
    EffectsAuditionCoordinator& operator=(const EffectsAuditionCoordinator&) = delete;

    // The effects drawer: opening closes the drum and melody panels; closing
    // is refused while the drawer asks where a bounce goes.
    bool showEffects() const;
    void setShowEffects(bool show);
    // The map selection in ascending order while the map shows one, else the
    // list's action targets.
    std::vector<std::int64_t> effectsActionTargets() const;
    // Installs the drawer's callbacks and hands it its samples.
    void configureEffects();
    void refreshEffectsSelection(bool forBounce);
    // Auditions through the chain from a second, or with a given plan; the
    // only sender of the live "play" command.
    void auditionEffects(const SampleRecord& record, double from, bool fullFile);
    void auditionEffects(const SampleRecord& record, const EffectsPlaybackPlan& plan);
    // start...end with the sample's stored edit, looping in loop mode.
    EffectsPlaybackPlan effectsRegionPlan(const SampleRecord& record, double start, double end, double fadeOut) const;

private:
    std::vector<SampleRecord> effectsSamples() const;

    EffectsAuditionHost& host_;
};

VELK_AREA(EffectsAuditionCoordinator);

}  // namespace velk
