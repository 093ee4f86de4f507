#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/Map/MapColorMode.hpp"
#include "VelkCore/Features/Library/Map/MapProperty.hpp"
#include "VelkCore/State/Library/MapRevision.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/Model/Records/CollectionRecord.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Map/MapTheme.hpp"
#include "VelkStudio/Composition/Map/MapColoring.hpp"

namespace velk {

class SampleTable;
class VectorIndex;
struct AnalysisSnapshot;

// The sound map panel's decisions as plain values: what the bridge pushes
// into the map view, the dot menu, the controls' titles and axis choices,
// the legends, the hover caption, the banner and the selection bar.
namespace MapPanelValues {

// ---- The bridge into the map view.

// What one update pushes, from the model's revision and the one drawn.
struct BridgeSteps {
    bool data = false;        // positions and clusters, refitted
    bool clusters = false;    // the cluster numbers alone
    bool coloring = false;    // colour indices and palette
    bool visibility = false;  // shown and unavailable dots
    bool operator==(const BridgeSteps&) const = default;
};
BridgeSteps bridgeSteps(const MapRevision& revision, const MapRevision& drawn);

// The positions drawn: the axes layout's when it holds two floats a row of
// the snapshot, else the snapshot's own.
const std::vector<float>& positions(const AnalysisSnapshot& snapshot, const std::optional<MapAxes::Layout>& layout);

// A palette colour as the renderers take it; the desktop's grey and orange
// at their usual values.
MapRGBA resolved(const PaletteColor& colour);

// The colour indices the view gets: the colouring's own bytes, or the
// cluster numbers' low bytes written into `scratch`.
std::span<const std::uint8_t> colourIndices(const std::optional<MapColoring>& coloring,
                                            std::span<const std::int32_t> clusters, std::vector<std::uint8_t>& scratch);
// The palette with them: the colouring's, or none (the renderer's own 48).
std::optional<std::vector<MapRGBA>> colourPalette(const std::optional<MapColoring>& coloring);

// The view's highlight sources: rows of the focused sample, the map
// selection and the drum tracks' samples (ascending); ids the snapshot does
// not hold are skipped. Similar rows are passed as they are.
struct Highlights {
    std::optional<std::int32_t> selected;
    std::vector<std::int32_t> similar, marked, drum;
    bool operator==(const Highlights&) const = default;
};
Highlights highlights(const VectorIndex& index, std::optional<std::int64_t> selectedID,
                      const std::vector<std::int64_t>& mapSelection, const std::map<std::int64_t, std::int64_t>& drumTracks,
                      const std::vector<std::int64_t>& similarRows);

// The sample at a row of the snapshot; none outside it.
std::optional<std::int64_t> sampleOfRow(const AnalysisSnapshot* snapshot, std::int64_t row);

// ---- The dot menu.

enum class DotMenu {
    none,            // no snapshot or a row outside it
    removeOnly,      // the file is gone: only "Remove from Library…"
    wholeSelection,  // the map selection's menu, the selection kept
    single,          // the dot becomes the focused sample, its own menu
};
DotMenu dotMenuChoice(std::optional<std::int64_t> id, bool fileNotFound, const std::vector<std::int64_t>& mapSelection);

// ---- The controls and their settings.

inline constexpr std::int64_t fewestGroups = 2, mostGroups = 24;
inline constexpr int popoverWidth = 280;
inline constexpr const char* settingsHelp = "Group count, colors, axes and Rebuild Map";
inline constexpr const char* rebuildHelp = "Recompute the whole map.";

std::string title(MapProperty property);
std::string title(MapColorMode mode);
// "Brightness × Loudness".
std::string axesTitle(const MapState::Axes& axes);
// The settings button's title: the axes and the colour mode when not by
// cluster, "Map Settings" when neither shows.
std::string settingsTitle(const std::optional<MapState::Axes>& axes, MapColorMode mode);
// "Layout: similarity", or the axes.
std::string layoutLabel(const std::optional<MapState::Axes>& axes);
// Beside the group count's stepper, which shows the number: "Group into" 12.
inline constexpr const char* groupLabel = "Group into";
// The axes a horizontal or vertical choice gives; leaving the similarity
// layout, the other axis takes a default (loudness, or brightness when the
// choice is loudness; brightness, or loudness when it is brightness).
MapState::Axes horizontalChoice(const std::optional<MapState::Axes>& axes, MapProperty property);
MapState::Axes verticalChoice(const std::optional<MapState::Axes>& axes, MapProperty property);
// The counts the stepper offers from `count`: one down and one up, within
// the group range.
std::pair<std::int64_t, std::int64_t> stepperNeighbours(std::int64_t count);

// ---- The legends.

inline constexpr double listMaximumHeight = 190;
inline constexpr int clusterLegendMaximumWidth = 300;
inline constexpr int countColumnWidth = 30;
inline constexpr int rampWidth = 160, rampHeight = 8;
inline constexpr std::size_t rampStops = 22;
inline constexpr const char* inThisFilter = "In this filter";
inline constexpr const char* wholeLibrary = "Whole library";
inline constexpr const char* grayNotMeasured = "Gray: not measured";
// Drawn for a palette entry that is not there.
inline constexpr MapRGBA missingColour{0.56f, 0.56f, 0.58f, 1};

struct HSB {
    double hue = 0, saturation = 0, brightness = 0;
    bool operator==(const HSB&) const = default;
};
// A cluster's swatch: golden-ratio hue, two tones alternating.
HSB clusterSwatch(std::int64_t id);
// The palette entry `id`, grey outside the palette.
MapRGBA paletteColour(std::span<const MapRGBA> palette, std::int64_t id);
// The list's height: as tall as its rows up to 190 points.
double listHeight(double contentHeight);

enum class LegendForm { clusters, gradient, categorical };
std::string_view toString(LegendForm form);

struct LegendRow {
    std::int64_t id = 0;
    std::string label;
    std::int64_t count = 0;
    std::string help;  // a cluster's detail; empty otherwise
    MapRGBA colour;
    bool operator==(const LegendRow&) const = default;
};
struct Legend {
    LegendForm form = LegendForm::clusters;
    bool filtered = false;  // "In this filter" heads the rows
    std::vector<LegendRow> rows;
    std::string low, high;      // the gradient's end labels
    std::vector<MapRGBA> ramp;  // the gradient's 22 stops
    bool operator==(const Legend&) const = default;
};
// Clusters while the map is coloured by them, else the colouring's own
// legend: a ramp for a gradient mode, rows for the others. `palette` is the
// colouring's resolved; a short one draws grey where it has no entry.
Legend legend(const std::optional<MapColoring>& coloring, std::span<const MapRGBA> palette,
              const std::vector<ClusterInfo>& clusters, bool mapFiltered);
// The colouring's palette resolved, all 48 entries.
std::vector<MapRGBA> resolvedPalette(const MapColoring& coloring);

// ---- The hover caption.

struct Caption {
    std::string name, folder;
    bool operator==(const Caption&) const = default;
};
// The hovered dot's sample, else the focused one while its dot shows; a
// hovered row outside the snapshot or without a record lets the focused
// sample stand in.
std::optional<Caption> caption(std::optional<std::int64_t> hoverRow, const AnalysisSnapshot* snapshot,
                               const SampleTable& samples, bool selectionOnMap, std::optional<std::int64_t> selectedID);

// ---- The few-dots banner and the selection bar.

inline constexpr std::int64_t bannerLimit = 2;
// "2 samples match this filter"; none above two dots.
std::optional<std::string> bannerPhrase(std::int64_t visibleCount);

// "5 selected".
std::string selectedTitle(std::int64_t count);
inline constexpr const char* clearSelectionName = "Clear Selection";
inline constexpr const char* clearSelectionHelp = "Clear the map selection";
inline constexpr const char* newCollectionTitle = "New Collection\u2026";

struct CollectionItem {
    enum class Kind { collection, divider, newCollection };
    Kind kind = Kind::collection;
    std::int64_t id = 0;
    std::string title;
    bool operator==(const CollectionItem&) const = default;
};
// The "Add to Collection" menu: every collection (a child as "Parent ›
// Child"), a divider when there are collections, then "New Collection…".
std::vector<CollectionItem> collectionItems(const std::vector<CollectionNode::MenuEntry>& entries, bool hasRecords);

// ---- The panel.

inline constexpr int overlayPadding = 12;
inline constexpr int bannerTop = 72;
std::string placeholderText(bool indexing);

struct Overlays {
    bool map = false;  // else the placeholder
    bool controls = false, legend = false, badge = false, banner = false, selectionBar = false;
    bool operator==(const Overlays&) const = default;
};
Overlays overlays(bool hasSnapshot, std::int64_t visibleCount, bool searchPending, bool mapSelectionEmpty);

}  // namespace MapPanelValues

}  // namespace velk
