/*
 * Works out what the map panel shows from the snapshot, colouring, selection and counts passed in;
 * the functions keep no state between calls. Colours pass from PaletteColor through resolved and
 * resolvedPalette into a flat palette, which legend then reads by entry number. Sample ids become
 * dot rows through rowOf, and sampleOfRow leads back from a row to its id for the caption. Some
 * results only borrow from their arguments, so those have to outlive the result.
 */
#include "VelkStudio/Composition/Map/MapPanelValues.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk::MapPanelValues {

namespace {

// The step groups() uses in MapColoring.cpp; changing one alone would make the swatches here
// differ from that palette.
constexpr double clusterHueStep = 0.381966;
constexpr MapRGBA desktopOrange{1.0f, 0.584f, 0.0f, 1};

// Narrows the row to the 32 bits the highlight lists hold; an id missing from the index gives no
// row.
std::optional<std::int32_t> rowOf(const VectorIndex& index, std::int64_t id) {
    const auto row = index.row(id);
    if (!row) return std::nullopt;
    return static_cast<std::int32_t>(*row);
}

}  // namespace

// ---- Bridge

BridgeSteps bridgeSteps(const MapRevision& revision, const MapRevision& drawn) {
    BridgeSteps steps;
    if (revision.layout != drawn.layout) {
        // New positions carry the clusters and reset the masks in the view.
        steps.data = steps.coloring = steps.visibility = true;
        // Leaves clusters false, because the data push already brings the cluster numbers along.
        return steps;
    }
    // With the layout unchanged, the flags are independent: if only colors differs, only coloring
    // is set.
    steps.clusters = revision.clusters != drawn.clusters;
    steps.coloring = revision.colors != drawn.colors;
    steps.visibility = revision.dots != drawn.dots;
    return steps;
}

const std::vector<float>& positions(const AnalysisSnapshot& snapshot, const std::optional<MapAxes::Layout>& layout) {
    const std::size_t rows = static_cast<std::size_t>(snapshot.index.count());
    // A layout computed for another row count is passed over: 100 rows need exactly 200 floats.
    // Both branches return a reference into the caller's objects, not a copy.
    if (layout && layout->xy.size() == 2 * rows) return layout->xy;
    return snapshot.xy;
}

MapRGBA resolved(const PaletteColor& colour) {
    switch (colour.kind) {
        case PaletteColor::Kind::hsb:
            return MapTheme::fromHSB(colour.hue, colour.saturation, colour.brightness, colour.alpha);
        case PaletteColor::Kind::white: {
            const auto w = static_cast<float>(colour.white);
            return {w, w, w, static_cast<float>(colour.alpha)};
        }
        // The same grey paletteColour gives for an absent entry, so the two look alike.
        case PaletteColor::Kind::systemGray: return missingColour;
        case PaletteColor::Kind::systemOrange: return desktopOrange;
    }
    return missingColour;
}

std::vector<MapRGBA> resolvedPalette(const MapColoring& coloring) {
    std::vector<MapRGBA> palette(coloring.palette.size());
    std::transform(coloring.palette.begin(), coloring.palette.end(), palette.begin(),
                   [](const PaletteColor& c) { return resolved(c); });
    return palette;
}

std::span<const std::uint8_t> colourIndices(const std::optional<MapColoring>& coloring,
                                            std::span<const std::int32_t> clusters, std::vector<std::uint8_t>& scratch) {
    // The span points into the colouring here and into scratch below, so it is valid only while
    // that storage lives and is not resized.
    if (coloring) return coloring->indices;
    scratch.resize(clusters.size());
    // Keeps the low eight bits: 300 becomes 44, and -1 becomes 255.
    std::transform(clusters.begin(), clusters.end(), scratch.begin(),
                   [](std::int32_t c) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(c) & 0xff); });
    return scratch;
}

std::optional<std::vector<MapRGBA>> colourPalette(const std::optional<MapColoring>& coloring) {
    if (!coloring) return std::nullopt;
    return resolvedPalette(*coloring);
}

Highlights highlights(const VectorIndex& index, std::optional<std::int64_t> selectedID,
                      const std::vector<std::int64_t>& mapSelection, const std::map<std::int64_t, std::int64_t>& drumTracks,
                      const std::vector<std::int64_t>& similarRows) {
    Highlights result;
    if (selectedID) result.selected = rowOf(index, *selectedID);
    // Marked rows keep the order of the selection.
    for (std::int64_t id : mapSelection)
        if (const auto row = rowOf(index, id)) result.marked.push_back(*row);
    for (const auto& [id, track] : drumTracks)
        if (const auto row = rowOf(index, id)) result.drum.push_back(*row);
    // The map is walked by ascending id, which need not be ascending row order, so the rows are
    // sorted afterwards.
    std::sort(result.drum.begin(), result.drum.end());
    result.similar.reserve(similarRows.size());
    for (std::int64_t row : similarRows) result.similar.push_back(static_cast<std::int32_t>(row));
    return result;
}

std::optional<std::int64_t> sampleOfRow(const AnalysisSnapshot* snapshot, std::int64_t row) {
    // The null test comes first because the row limit is read from the snapshot; a negative row
    // must be refused before the cast to an unsigned index.
    if (!snapshot || row < 0 || row >= snapshot->index.count()) return std::nullopt;
    return snapshot->index.ids()[static_cast<std::size_t>(row)];
}

// ---- Dot menu

DotMenu dotMenuChoice(std::optional<std::int64_t> id, bool fileNotFound, const std::vector<std::int64_t>& mapSelection) {
    if (!id) return DotMenu::none;
    // Tested before the selection, so a missing file gets the removal menu even when its dot is
    // one of several selected.
    if (fileNotFound) return DotMenu::removeOnly;
    const bool inSelection = std::find(mapSelection.begin(), mapSelection.end(), *id) != mapSelection.end();
    // A selection holding just this dot counts as single; the whole-selection menu needs two or
    // more, this one among them.
    return mapSelection.size() >= 2 && inSelection ? DotMenu::wholeSelection : DotMenu::single;
}

// ---- Controls

std::string title(MapProperty property) { return std::string(toString(property)); }
std::string title(MapColorMode mode) { return std::string(toString(mode)); }

std::string axesTitle(const MapState::Axes& axes) { return title(axes.x) + " \u00D7 " + title(axes.y); }

std::string settingsTitle(const std::optional<MapState::Axes>& axes, MapColorMode mode) {
    std::vector<std::string> parts;
    if (axes) parts.push_back(axesTitle(*axes));
    // Colouring by cluster goes unnamed, so with no axes set the list stays empty and the general
    // title is used.
    if (mode != MapColorMode::cluster) parts.push_back(title(mode));
    if (parts.empty()) return "Map Settings";
    return localizedList(parts);
}

std::string layoutLabel(const std::optional<MapState::Axes>& axes) {
    return axes ? axesTitle(*axes) : std::string("Layout: similarity");
}


MapState::Axes horizontalChoice(const std::optional<MapState::Axes>& axes, MapProperty property) {
    if (axes) return {property, axes->y};
    // The default differs from the choice, so the two axes do not start out equal: choosing
    // loudness puts brightness on the vertical axis.
    return {property, property == MapProperty::loudness ? MapProperty::brightness : MapProperty::loudness};
}

MapState::Axes verticalChoice(const std::optional<MapState::Axes>& axes, MapProperty property) {
    if (axes) return {axes->x, property};
    return {property == MapProperty::brightness ? MapProperty::loudness : MapProperty::brightness, property};
}

std::pair<std::int64_t, std::int64_t> stepperNeighbours(std::int64_t count) {
    // Clamping before stepping keeps both neighbours in range: 2 gives 2 and 3, 24 gives 23 and
    // 24, and 40 is treated as 24.
    const std::int64_t kept = std::clamp(count, fewestGroups, mostGroups);
    return {std::max(kept - 1, fewestGroups), std::min(kept + 1, mostGroups)};
}

// ---- Legends

HSB clusterSwatch(std::int64_t id) {
    double whole = 0;
    // Only the fraction is kept, so the hue wraps round: id 3 gives 1.145898, hence hue 0.145898,
    // and being odd takes the paler tone.
    const double hue = std::modf(static_cast<double>(id) * clusterHueStep, &whole);
    const bool odd = id % 2 != 0;
    return {hue, odd ? 0.55 : 0.78, odd ? 0.98 : 0.92};
}

MapRGBA paletteColour(std::span<const MapRGBA> palette, std::int64_t id) {
    // Compared as signed numbers, so a negative id is caught here instead of turning into a huge
    // index.
    if (id < 0 || id >= static_cast<std::int64_t>(palette.size())) return missingColour;
    return palette[static_cast<std::size_t>(id)];
}

// A negative height counts as 0, and 250 is cut to 190.
double listHeight(double contentHeight) { return std::min(std::max(contentHeight, 0.0), listMaximumHeight); }

std::string_view toString(LegendForm form) {
    switch (form) {
        case LegendForm::clusters: return "clusters";
        case LegendForm::gradient: return "gradient";
        case LegendForm::categorical: return "categorical";
    }
    return "";
}

Legend legend(const std::optional<MapColoring>& coloring, std::span<const MapRGBA> palette,
              const std::vector<ClusterInfo>& clusters, bool mapFiltered) {
    Legend result;
    // Without a colouring the palette argument is not read; swatches are computed from the cluster
    // ids, and the filter flag comes from the map.
    if (!coloring) {
        result.form = LegendForm::clusters;
        result.filtered = mapFiltered;
        for (const ClusterInfo& info : clusters) {
            const HSB swatch = clusterSwatch(info.id);
            result.rows.push_back({info.id, info.label, info.count, info.detail,
                                   MapTheme::fromHSB(swatch.hue, swatch.saturation, swatch.brightness)});
        }
        return result;
    }
    // Decided before the rows: a colouring with a gradient leaves rows empty and filtered false,
    // even if it also has legend entries.
    if (coloring->gradient) {
        result.form = LegendForm::gradient;
        result.low = coloring->gradient->low;
        result.high = coloring->gradient->high;
        // Takes the leading palette entries in order, so the ramp runs from the low label to the
        // high one, as scale() fills them.
        for (std::size_t i = 0; i < rampStops; ++i)
            result.ramp.push_back(paletteColour(palette, static_cast<std::int64_t>(i)));
        return result;
    }
    result.form = LegendForm::categorical;
    result.filtered = coloring->filtered;
    for (const auto& entry : coloring->legend)
        result.rows.push_back({entry.id, entry.label, entry.count, std::string(), paletteColour(palette, entry.id)});
    return result;
}

// ---- Caption

std::optional<Caption> caption(std::optional<std::int64_t> hoverRow, const AnalysisSnapshot* snapshot,
                               const SampleTable& samples, bool selectionOnMap, std::optional<std::int64_t> selectedID) {
    if (hoverRow)
        if (const auto id = sampleOfRow(snapshot, *hoverRow))
            if (const SampleRecord* record = samples[*id]) return Caption{record->name, record->folder()};
    // Reached when nothing is hovered or the hovered row led to no record.
    if (!selectionOnMap || !selectedID) return std::nullopt;
    const SampleRecord* focused = samples[*selectedID];
    if (!focused) return std::nullopt;
    return Caption{focused->name, focused->folder()};
}

// ---- Banner and selection bar

std::optional<std::string> bannerPhrase(std::int64_t visibleCount) {
    // The limit itself still gets a phrase: 0, 1 and 2 do, 3 does not.
    if (visibleCount > bannerLimit) return std::nullopt;
    return Plural::count(visibleCount, "%lld sample matches this filter", "%lld samples match this filter");
}

std::string selectedTitle(std::int64_t count) { return Plural::grouped(count) + " selected"; }

std::vector<CollectionItem> collectionItems(const std::vector<CollectionNode::MenuEntry>& entries, bool hasRecords) {
    std::vector<CollectionItem> items;
    for (const auto& entry : entries) items.push_back({CollectionItem::Kind::collection, entry.id, entry.title});
    // The divider follows hasRecords, not whether entries is empty. Its id of 0, like that of the
    // last item, names no collection, so callers have to go by kind.
    if (hasRecords) items.push_back({CollectionItem::Kind::divider, 0, std::string()});
    items.push_back({CollectionItem::Kind::newCollection, 0, newCollectionTitle});
    return items;
}

// ---- Panel

std::string placeholderText(bool indexing) {
    return indexing ? "Building the map once indexing finishes\u2026" : "The map appears after samples are indexed.";
}

Overlays overlays(bool hasSnapshot, std::int64_t visibleCount, bool searchPending, bool mapSelectionEmpty) {
    Overlays shown;
    shown.map = hasSnapshot;
    // With a snapshot but no visible dots, the map and banner stay while controls and legend go.
    // The badge and selection bar do not depend on the snapshot.
    shown.controls = shown.legend = hasSnapshot && visibleCount != 0;
    shown.badge = searchPending;
    // Uses the same limit as bannerPhrase, so a shown banner has a phrase to display.
    shown.banner = hasSnapshot && visibleCount <= bannerLimit;
    shown.selectionBar = !mapSelectionEmpty;
    return shown;
}

}  // namespace velk::MapPanelValues
