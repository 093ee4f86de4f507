#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Library/Map/MapColorMode.hpp"
#include "VelkCore/Features/Library/Map/MapProperty.hpp"
#include "VelkCore/Features/Search/Similarity/SimilarSoundsWeights.hpp"
#include "VelkCore/Support/DataStructures/BitSet.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// What the sound map's controls change: colouring, axes, Find Similar's weights,
// unavailable dots and the current sweep. Three callbacks tell the
// application model about colouring, axes and weights. Main thread only.
class MapState {
public:
    // The two properties dots are placed by.
    struct Axes {
        MapProperty x;
        MapProperty y;
        bool operator==(const Axes&) const = default;
    };
    using Callback = std::function<void()>;

    MapColorMode colorMode() const { return colorMode_.get(); }
    const std::optional<Axes>& axes() const { return axes_.get(); }
    const std::optional<MapAxes::Layout>& layout() const { return layout_.get(); }
    const SimilarSoundsWeights& similarSoundsWeights() const { return similarSoundsWeights_.get(); }
    const std::optional<BitSet>& unavailable() const { return unavailable_.get(); }
    const std::vector<std::int64_t>& sweep() const { return sweep_.get(); }

    // Direct writes run no callback.
    void setColorModeValue(MapColorMode mode) { colorMode_.set(mode); }
    void setAxesValue(std::optional<Axes> axes) { axes_.set(axes); }
    // Always notifies.
    void setLayout(std::optional<MapAxes::Layout> layout) { layout_.set(std::move(layout)); }
    void modifyLayout(const std::function<void(std::optional<MapAxes::Layout>&)>& change) { layout_.modify(change); }
    // Equal weights are stored silently; different ones notify, then the
    // weights callback runs.
    void setSimilarSoundsWeights(SimilarSoundsWeights weights);
    // Always notifies; the callback runs when a weight differs afterwards.
    void modifySimilarSoundsWeights(const std::function<void(SimilarSoundsWeights&)>& change);
    void setSweep(std::vector<std::int64_t> sweep) { sweep_.set(std::move(sweep)); }
    void modifySweep(const std::function<void(std::vector<std::int64_t>&)>& change) { sweep_.modify(change); }

    // Store and call back only on a change.
    void setColorMode(MapColorMode mode);
    void setAxes(std::optional<Axes> axes);
    void setUnavailable(std::optional<BitSet> unavailable) { unavailable_.set(std::move(unavailable)); }
    // Keeps the swept ids the predicate accepts, in order; stored only when
    // some were dropped.
    void keepSweep(const std::function<bool(std::int64_t)>& keep);

    void onColorModeChanged(Callback callback) { colorModeChanged_ = std::move(callback); }
    void onAxesChanged(Callback callback) { axesChanged_ = std::move(callback); }
    void onSimilarSoundsWeightsChanged(Callback callback) { similarSoundsWeightsChanged_ = std::move(callback); }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const;

private:
    Observed<MapColorMode> colorMode_{MapColorMode::cluster};
    Observed<std::optional<Axes>> axes_;
    Observed<std::optional<MapAxes::Layout>, Notify::always> layout_;
    Observed<SimilarSoundsWeights> similarSoundsWeights_;
    Observed<std::optional<BitSet>> unavailable_;
    Observed<std::vector<std::int64_t>> sweep_;
    Callback colorModeChanged_;
    Callback axesChanged_;
    Callback similarSoundsWeightsChanged_;
};

}  // namespace velk
