// The map mode's panel for people to look at, on a drawn map of the
// fixture's samples in four groups, and `velkdev window`'s "map" report
// while the map mode shows (--hover ROW sets the hovered dot, --select
// also becomes the map selection).
#include <nlohmann/json.hpp>

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Options.hpp"
#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Views/Map/MapPanel.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"

namespace {

using velkdev::Json;
using velkdev::WindowStage;
using velkdev::WindowState;

// 36 samples over 4 groups put nine dots in each.
constexpr int mapSamples = 36;
constexpr int mapGroups = 4;
const char* const groupNames[mapGroups] = {"Kicks and lows", "Bright hits", "Field and rain", "Pads and tones"};

// Several widgets may carry the name "map", so each is tried until one turns out to be the panel.
// Returns null when none does, and the callers check for that.
velk::MapPanel* mapPanelIn(QWidget* window) {
    for (QWidget* named : window->findChildren<QWidget*>(QStringLiteral("map")))
        if (auto* panel = velk::MapPanel::of(named)) return panel;
    return nullptr;
}

// Each group a loose ring of dots around its own centre; every third sample
// a loop with a tempo, so filters and colour modes have something to show.
void drawMap(WindowStage& stage) {
    auto& data = stage.area<velk::LibraryDataCoordinator>();
    auto analysis = std::make_shared<velk::AnalysisSnapshot>();
    std::vector<std::int64_t> ids = stage.sampleIDs;
    // Row i of the map is the i-th smallest id. The clusters, coordinates and vectors are all
    // filled in this order and matched by position, so the sort must come before the loop.
    std::sort(ids.begin(), ids.end());
    std::vector<float> vectors;
    const float centres[mapGroups][2] = {{-2.2f, -1.2f}, {2.0f, -1.6f}, {-1.6f, 1.8f}, {2.2f, 1.5f}};
    std::vector<velk::ClusterInfo> groups(mapGroups);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const int group = static_cast<int>(i % mapGroups);
        // Each dot is turned 2.399963 radians further than the one before it, so the dots of one
        // group, four rows apart, spread around their centre instead of lining up.
        const double angle = static_cast<double>(i) * 2.399963;
        // The radius runs from 0.35 to 0.35 + 6 * 0.12 = 1.07. The two closest centres are about
        // 3.06 apart, more than twice the largest radius, so the groups do not overlap.
        const double radius = 0.35 + 0.12 * static_cast<double>(i % 7);
        analysis->clusters.push_back(group);
        analysis->xy.push_back(centres[group][0] + static_cast<float>(radius * std::cos(angle)));
        analysis->xy.push_back(centres[group][1] + static_cast<float>(radius * std::sin(angle)));
        // Two numbers per sample, the group and the row, which must match the dimension of 2 given
        // to the VectorIndex below.
        vectors.push_back(static_cast<float>(group));
        vectors.push_back(static_cast<float>(i));
        ++groups[static_cast<std::size_t>(group)].count;
        // Every cycle length used here (5, 3, 9, 11 and 13) shares no factor with the four groups,
        // so each property varies inside a group too. Loudness runs from -30 to -10 and the
        // centroid from 400 to 4000.
        data.mutate(ids[i], [i](velk::SampleRecord& record) {
            record.duration = 1.5 + static_cast<double>(i % 5);
            record.isLoop = i % 3 == 0;
            // Loops are the rows divisible by 3, for which i % 9 is 0, 3 or 6, so the tempos set
            // are 80, 110 and 140. Other samples keep the tempo they had.
            if (record.isLoop) record.bpm = 80 + 10 * static_cast<double>(i % 9);
            record.loudnessDB = -30 + static_cast<double>(i % 11) * 2;
            record.centroidHz = 400 + 300 * static_cast<double>(i % 13);
        });
    }
    for (int g = 0; g < mapGroups; ++g) {
        groups[static_cast<std::size_t>(g)].id = g;
        groups[static_cast<std::size_t>(g)].label = groupNames[g];
        groups[static_cast<std::size_t>(g)].detail = std::string("Sounds like ") + groupNames[g];
    }
    // The vectors are moved into the index and must not be used after this line; the ids are
    // copied.
    analysis->index = velk::VectorIndex(ids, std::move(vectors), 2);
    // The group details go into the cache before the snapshot is installed, and the view switches
    // to the map last, so the panel comes up with its data in place.
    stage.area<velk::LibraryCache>().clusterWholeInfo = groups;
    stage.area<velk::LibraryOpeningCoordinator>().setSnapshot(analysis);
    stage.model.clusterInfoForCurrentFilter();
    stage.area<velk::LibraryState>().setViewMode(velk::ViewMode::map);
    velkdev::settleQuiet(stage);
}

// Starts from a fresh filter, so a descriptor filter set earlier is replaced, not narrowed.
void onlyLoops(WindowStage& stage) {
    velk::DescriptorFilter filter;
    filter.setKind(velk::DescriptorFilter::Kind::loop);
    stage.area<velk::LibraryState>().setDescriptorFilter(filter);
}

using Setup = std::function<void(WindowStage&)>;

// A state on the drawn map, then `after`.
std::function<void(WindowState&)> onTheMap(Setup after = {}) {
    // `after` is copied into both lambdas, because they run when this function has long returned.
    return [after](WindowState& state) {
        state.samples = mapSamples;
        state.setup = [after](WindowStage& stage) {
            drawMap(stage);
            // Runs once the map is drawn, so it can change the samples and modes drawMap has set.
            // The test is needed because calling an empty std::function throws.
            if (after) after(stage);
        };
    };
}

// The two placeholder states differ only in the indexing phase. Both remove the snapshot, so the
// map mode has nothing to draw.
std::function<void(WindowState&)> placeholderState(bool indexing) {
    return [indexing](WindowState& state) {
        state.samples = 6;
        state.setup = [indexing](WindowStage& stage) {
            stage.area<velk::LibraryOpeningCoordinator>().setSnapshot(nullptr);
            stage.area<velk::IndexingState>().modifySchedule([indexing](velk::IndexingSchedule& schedule) {
                schedule.phase = indexing ? velk::IndexingSchedule::Phase::indexing : velk::IndexingSchedule::Phase::idle;
            });
            stage.area<velk::LibraryState>().setViewMode(velk::ViewMode::map);
        };
    };
}

VELKDEV_WINDOW_STATE("map-placeholder-indexing", placeholderState(true));
VELKDEV_WINDOW_STATE("map-placeholder-empty", placeholderState(false));
VELKDEV_WINDOW_STATE("map-panel-clusters", onTheMap());
// Rows 0, 3, 6 ... 33 are loops, so 12 of the 36 samples pass the filter, three in each group.
VELKDEV_WINDOW_STATE("map-panel-filtered", onTheMap(onlyLoops));
VELKDEV_WINDOW_STATE("map-legend-gradient", onTheMap([](WindowStage& stage) {
                         // drawMap sets a tempo on the loops alone, so the colours it provides for
                         // are 80, 110 and 140.
                         stage.area<velk::MapState>().setColorMode(velk::MapColorMode::tempo);
                     }));
VELKDEV_WINDOW_STATE("map-legend-categorical", onTheMap([](WindowStage& stage) {
                         stage.area<velk::MapState>().setColorMode(velk::MapColorMode::kind);
                     }));
// The tour's first hint over the drawn map, as a first run shows it once
// the first folder is indexed.
VELKDEV_WINDOW_STATE("map-tour-hint", onTheMap([](WindowStage& stage) {
                         auto& firstRun = stage.area<velk::FirstRunCoordinator>();
                         velk::Onboarding onboarding = firstRun.onboarding();
                         // The tour is set on a copy, which is then written back. The screen to
                         // show is asked of the hint itself, so this state follows if the first
                         // hint moves to another screen.
                         onboarding.tour = velk::GuidedTour{0};
                         firstRun.setOnboarding(onboarding);
                         firstRun.showTourScreen(onboarding.tour->currentHint().screen);
                     }));
VELKDEV_WINDOW_STATE("map-caption-hover", onTheMap([](WindowStage& stage) {
                         stage.area<velk::PlaybackCoordinator>().setHoverRow(5);
                     }));
// Two loops left in the whole library.
VELKDEV_WINDOW_STATE("map-banner-two", onTheMap([](WindowStage& stage) {
                         auto& data = stage.area<velk::LibraryDataCoordinator>();
                         // Overrides the loops drawMap chose: the first two ids in the stage's own
                         // order become loops and the rest stop being loops. The filter is applied
                         // afterwards, so it works on the edited samples.
                         for (std::size_t i = 0; i < stage.sampleIDs.size(); ++i)
                             data.mutate(stage.sampleIDs[i], [i](velk::SampleRecord& record) { record.isLoop = i < 2; });
                         onlyLoops(stage);
                     }));
VELKDEV_WINDOW_STATE("map-selection-bar", onTheMap([](WindowStage& stage) {
                         // Takes the first five ids without a check, which mapSamples covers with
                         // its 36.
                         const std::vector<std::int64_t> ids(stage.sampleIDs.begin(), stage.sampleIDs.begin() + 5);
                         stage.area<velk::SelectionState>().setMapSelection(ids);
                     }));
VELKDEV_WINDOW_STATE("map-settings-popover", [](WindowState& state) {
    // Borrows the sample count and the setup of the plain map state, then adds its own step for
    // the picture.
    onTheMap()(state);
    state.pictured = [](WindowStage& stage) -> QWidget* {
        velk::MapPanel* panel = mapPanelIn(stage.window);
        if (!panel) return nullptr;
        panel->controls().openSettings();
        // Lets the popover finish opening before it is pinned to the window, which is what gets
        // pictured.
        velkdev::settleQuiet(stage);
        velkdev::pinPopup(stage.window, panel->controls().popover());
        return stage.window;
    };
});

// The value is an ordinary argument and is built before `present` is looked at. Callers must
// therefore guard an absent optional themselves, with value_or or a conditional, and not rely on
// this function to skip the read.
Json orNull(bool present, Json value) { return present ? std::move(value) : Json(nullptr); }

// Reads the panel's state once and builds the whole report from that copy. A part the panel does
// not show keeps its key with a null value, so readers can expect the same keys each time.
Json mapReport(const velk::MapPanel& panel) {
    const velk::MapPanel::Shown shown = panel.shown();
    Json legend = nullptr;
    if (shown.legend) {
        Json rows = Json::array();
        for (const auto& row : shown.legend->rows) rows.push_back(Json{{"label", row.label}, {"count", row.count}});
        legend = Json{{"form", std::string(velk::MapPanelValues::toString(shown.legend->form))},
                      {"filtered", shown.legend->filtered},
                      {"rows", rows}};
    }
    return Json{
        {"shown", shown.map ? "map" : "placeholder"},
        {"placeholder", orNull(shown.placeholder.has_value(), shown.placeholder.value_or(""))},
        {"controls", orNull(shown.controls.has_value(), shown.controls ? Json{{"title", shown.controls->title},
                                                                                {"hoverToPlay", shown.controls->hoverToPlay}}
                                                                         : Json(nullptr))},
        {"legend", legend},
        {"caption", orNull(shown.caption.has_value(),
                           shown.caption ? Json{{"name", shown.caption->name}, {"folder", shown.caption->folder}} : Json())},
        {"banner", orNull(shown.banner.has_value(),
                          shown.banner ? Json{{"phrase", shown.banner->phrase}, {"actions", shown.banner->actions}} : Json())},
        {"selectionBar", orNull(shown.selectionBar.has_value(), Json{{"count", shown.selectionBar.value_or(0)}})},
    };
}

// Applies the options to the model and then settles, so the panel has caught up before anything
// else looks at it. Does nothing unless the map panel is visible. Text that is not a whole number
// throws from Options.
void mapActs(velkdev::WindowLook& look) {
    velk::MapPanel* panel = mapPanelIn(look.window);
    if (!panel || !panel->isVisible()) return;
    auto& model = look.app.model();
    if (const auto row = look.options.value("--hover"))
        velk::area<velk::PlaybackCoordinator>(model).setHoverRow(look.options.integer(*row));
    if (const auto select = look.options.value("--select"))
        velk::area<velk::SelectionState>(model).setMapSelection(look.options.integers(*select));
    velkdev::settleQuiet(model);
}

// Both steps look the panel up again instead of keeping a pointer. The report gets no "map" key at
// all when the panel is absent or hidden, unlike the null parts inside it.
VELKDEV_WINDOW_REPORT({.name = "map",
                       .summary = "while the map mode shows: map {shown (map or placeholder), placeholder, controls "
                                  "{title, hoverToPlay}, legend {form, filtered, rows [{label, count}]}, caption {name, "
                                  "folder}, banner {phrase, actions}, selectionBar {count}}, each null when absent; "
                                  "--hover ROW hovers a dot, --select IDS is also the map selection",
                       .usage = "--hover ROW",
                       .values = {"--hover"},
                       .order = 86,
                       .actOrder = 40,
                       .act = mapActs,
                       .add = [](velkdev::WindowLook& look, Json& out) {
                           if (velk::MapPanel* panel = mapPanelIn(look.window); panel && panel->isVisible())
                               out["map"] = mapReport(*panel);
                       }});

}  // namespace
