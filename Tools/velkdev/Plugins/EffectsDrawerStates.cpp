// The effects drawer's named states over a workbench of fixture plug-ins
// (nothing is loaded and no plug-in host runs), and the window report of
// what the drawer shows, with its add-effect menu after --press add-effect.

#include <nlohmann/json.hpp>

#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "JsonValues.hpp"
#include "Options.hpp"
#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveClient.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/App/QtMainQueue.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Effects/EffectsWorkbench.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Views/Effects/AddEffectMenu.hpp"
#include "VelkStudio/Views/Effects/EffectsView.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Views/PlaceholderViews.hpp"

namespace {

using velkdev::Json;
using velkdev::WindowStage;
using velkdev::WindowState;

// The fixture's plug-ins: bundle file name, class name and kind. "Slow"
// reads until cancelled, so the drawer stays busy loading it.
struct FixturePlugin {
    // The file name inside the fixture folder, and the key readFixture matches on. Its extension
    // also decides whether a folder or a plain file is made for it.
    const char* bundle;
    const char* name;
    velk::PluginKind kind;
};
// Adding a row puts a bundle in each state's folder. Names are matched whole, so "Tape.vst3" and
// "Tape Echo.vst3" do not collide. The setups below name several of these bundles, so renaming one
// here means changing it there too.
constexpr FixturePlugin fixturePlugins[] = {
        {"Channel EQ.vst3", "Channel EQ", velk::PluginKind::effect},
        {"Piano.vst3", "Piano", velk::PluginKind::instrument},
        {"Tape.vst3", "Tape Machine", velk::PluginKind::instrument},
        {"Tape Echo.vst3", "Tape Echo", velk::PluginKind::effect},
        {"Slow.vst3", "Slow", velk::PluginKind::effect},
        {"Verb.clap", "Verb", velk::PluginKind::effect},
};

// Chooses how a read of "Slow.vst3" behaves: false makes it fail at once, true makes it wait.
// Atomic, so that a read on another thread sees the change.
std::atomic<bool> slowReadsWait{false};

// Returns the same queue on each call, which the workbench and its live client share. It is never
// deleted, so nothing that still refers to it at exit finds it gone.
velk::MainQueue& drawerStateQueue() {
    // The application's queue is its own; the workbench posts to another on
    // the same thread, which lives as long as the program.
    static auto* queue = new velk::QtMainQueue();
    return *queue;
}

// Drops trailing slashes, because the filename of "Tape.vst3/" is empty and would match nothing. A
// path of just "/" is left whole.
std::filesystem::path fixtureFolder(const std::filesystem::path& bundle) {
    std::string text = bundle.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Stands in for reading a bundle: the file name is looked up in the table and one plug-in comes
// back, carrying the path as it was passed in. A name outside the table gives an empty list, not
// an error.
std::vector<velk::VST3Plugin> readFixture(const std::filesystem::path& bundle, const velk::CancelToken* cancel) {
    const std::string file = fixtureFolder(bundle).filename().string();
    for (const FixturePlugin& plugin : fixturePlugins) {
        if (file != plugin.bundle) continue;
        if (file == "Slow.vst3") {
            // The catalogue's read fails, so adding it reads again, and waits.
            if (!slowReadsWait.load()) throw std::runtime_error("not now");
            // Needs the caller's cancel token. The one direct call that passes null, in
            // effects-chain, never names this bundle.
            velkdev::holdUntilCancelled(cancel);
        }
        return {velk::VST3Plugin{bundle, plugin.name, plugin.name, plugin.kind}};
    }
    return {};
}

// Gives the drawer different cards to show: an editor with no parameters, three parameters of
// which one has a long name, and a single "Mix" for every other plug-in.
velk::EffectSlot fixtureSlot(const velk::VST3Plugin& plugin) {
    if (plugin.name == "Tape Echo") {
        velk::EffectSlot slot = velk::EffectSlot::make(plugin, {});
        slot.hasEditor = true;
        return slot;
    }
    if (plugin.name == "Channel EQ") {
        return velk::EffectSlot::make(plugin, {velk::VST3Parameter{1, "Gain", 0.62, 0},
                                               velk::VST3Parameter{2, "Band", 0.5, 4},
                                               velk::VST3Parameter{3, "Low Cut Filter Slope Switch", 1, 1}});
    }
    return velk::EffectSlot::make(plugin, {velk::VST3Parameter{1, "Mix", 0.3, 0}});
}

// A workbench over a folder of the fixture's bundles, a live client whose
// sessions wait unanswered, and the model's preferences.
std::function<void(velk::AppModelOptions&)> fixtureWorkbench(const std::string& name) {
    // Runs later than the call that made it, so the name is captured by value.
    return [name](velk::AppModelOptions& options) {
        // Reset for each window, since the flag is shared by the whole program. Left true by
        // effects-loading, it would make the next catalogue read wait on "Slow.vst3".
        slowReadsWait = false;
        const std::filesystem::path folder = velkdev::freshFolder(name + "-plugins");
        for (const FixturePlugin& plugin : fixturePlugins) {
            const std::filesystem::path path = folder / plugin.bundle;
            // A .clap plug-in is made as a file and the others as folders. The contents do not
            // matter, because readFixture looks only at the name.
            if (path.extension() == ".clap") {
                std::ofstream(path) << "clap";
            } else {
                std::filesystem::create_directories(path);
            }
        }
        // Must be settled before the workbench is made, which is given a reference to the store. A
        // store already in the options is kept.
        if (!options.preferences) options.preferences = std::make_shared<velk::InMemoryPreferences>();
        velk::MainQueue& queue = drawerStateQueue();
        velk::VST3LiveClient::Parts live;
        // A host job that produces nothing and just waits for its cancel, so live sessions start
        // but are never answered.
        live.runJob = [](const velk::VST3HostRequest&, const std::optional<std::filesystem::path>&,
                         const velk::CancelToken& cancel) {
            velkdev::holdUntilCancelled(&cancel);
        };
        velk::EffectsWorkbench::Parts parts;
        parts.pluginFolders = std::vector<std::filesystem::path>{folder};
        // Kept in this state's own folder, so the fixture neither reads nor changes a catalogue
        // elsewhere.
        parts.catalogFile = folder / "plugins.json";
        // This and makeSlot are the two places where plug-in code would otherwise be needed; both
        // answer from the table and the fixed slots instead.
        parts.readPlugins = readFixture;
        parts.makeSlot = [](const velk::VST3Plugin& plugin, const velk::CancelToken*) { return fixtureSlot(plugin); };
        parts.live = velk::VST3LiveClient::make(queue, std::move(live));
        // Its panels and menus answer nothing: the pictures show the drawer.
        static velk::RecordingAppPlatform platform;
        // The platform is static because the workbench made here goes on living after this
        // function returns.
        options.effects = velk::EffectsWorkbench::make(queue, *options.preferences, platform, std::move(parts));
    };
}

// The stage hands out the controls by their interface. The setups need the concrete workbench, so
// another implementation is refused with a sentence instead of being used through a null pointer.
velk::EffectsWorkbench& workbenchOf(WindowStage& stage) {
    auto* workbench = dynamic_cast<velk::EffectsWorkbench*>(&stage.area<velk::EffectsControls>());
    if (!workbench) throw std::runtime_error("The window has no effects workbench.");
    return *workbench;
}

// The window's drawer, made if it was not yet.
velk::EffectsView* drawerIn(velk::StudioApp& app) {
    // Null when there is no such view or it is of another class. drawerOf turns that into an
    // error, while the report treats it as nothing to show.
    return dynamic_cast<velk::EffectsView*>(app.mainView().view(velk::ViewKinds::effects));
}

velk::EffectsView& drawerOf(velk::StudioApp& app) {
    velk::EffectsView* view = drawerIn(app);
    if (!view) throw std::runtime_error("The window has no effects drawer.");
    return *view;
}

// Compares last path components with trailing slashes removed, but returns the path as the
// workbench spells it, so addBundle gets back one of the workbench's own entries.
std::filesystem::path bundleNamed(velk::EffectsWorkbench& workbench, const std::string& file) {
    for (const std::filesystem::path& bundle : workbench.bundles())
        if (fixtureFolder(bundle).filename() == file) return bundle;
    throw std::runtime_error("The fixture has no bundle " + file + ".");
}

void waitUntil(const std::function<bool()>& done) { velkdev::settleUntil(done, "The effects drawer's settling"); }

// The drawer open over the catalogue read, with `selected` samples selected.
velk::EffectsWorkbench& openDrawer(WindowStage& stage, std::size_t selected) {
    velk::EffectsWorkbench& workbench = workbenchOf(stage);
    auto& selection = stage.area<velk::SelectionState>();
    // Clamped to the samples that exist, so asking for more selects them all instead of reading
    // past the end.
    const std::vector<std::int64_t> ids(stage.sampleIDs.begin(),
                                        stage.sampleIDs.begin() + std::min(selected, stage.sampleIDs.size()));
    selection.setSelection({ids.begin(), ids.end()});
    // The first of the selected samples becomes the current one; with none selected there is no
    // current sample either.
    selection.setSelectedID(ids.empty() ? std::nullopt : std::optional(ids.front()));
    stage.area<velk::EffectsAuditionCoordinator>().setShowEffects(true);
    workbench.readCatalog(false);
    // Callers look up and add bundles as soon as this returns, so the scan has to be over. It can
    // end only because "Slow.vst3" fails at this stage instead of waiting.
    waitUntil([&] { return !workbench.scanning(); });
    return workbench;
}

// Adds one bundle and returns when the workbench is idle again. Not for "Slow.vst3" once its reads
// wait: neither condition below would come true.
void addAndWait(velk::EffectsWorkbench& workbench, const std::string& file) {
    // Counted before the addition, so that growth is measured against the old chain even if it
    // already holds effects.
    const std::size_t before = workbench.chain().size();
    workbench.addBundle(bundleNamed(workbench, file));
    // There are two ways to finish: the chain grows, or the bundle turns out to hold no effects.
    // Without the second, adding an instrument would wait for a slot that never comes.
    waitUntil([&] { return workbench.chain().size() > before || workbench.bundleWithoutEffects(); });
    waitUntil([&] { return !workbench.effectsActivity().isBusy(); });
}

// Gives the states one window size and sample count, so their pictures can be compared. The
// workbench is put in through parts, and setup later finds it through the stage.
std::function<void(WindowState&)> drawerState(const std::string& name, std::function<void(WindowStage&)> setup) {
    return [name, setup](WindowState& state) {
        state.samples = 6;
        state.width = 1400;
        state.height = 900;
        state.parts = fixtureWorkbench(name);
        state.setup = setup;
    };
}

VELKDEV_WINDOW_STATE("effects-empty", drawerState("effects-empty", [](WindowStage& stage) { openDrawer(stage, 2); }));

VELKDEV_WINDOW_STATE("effects-chain", drawerState("effects-chain", [](WindowStage& stage) {
                         // Set whole: the fixture's live sessions never answer
                         // the settings an addition asks for first.
                         velk::EffectsWorkbench& workbench = openDrawer(stage, 2);
                         velk::EffectChain chain;
                         // This order is the order of the chain, so "Verb" is last and is the one
                         // bypassed below. Slots are built directly from the fixture, without
                         // going through the workbench's own adding.
                         for (const char* file : {"Tape Echo.vst3", "Channel EQ.vst3", "Verb.clap"}) {
                             const std::filesystem::path bundle = bundleNamed(workbench, file);
                             chain.push_back(fixtureSlot(readFixture(bundle, nullptr).front()));
                         }
                         // Bypassing one slot puts both kinds of card in the same picture.
                         chain.back().bypass = true;
                         workbench.setChain(chain);
                     }));

VELKDEV_WINDOW_STATE("effects-loading", drawerState("effects-loading", [](WindowStage& stage) {
                         velk::EffectsWorkbench& workbench = openDrawer(stage, 1);
                         addAndWait(workbench, "Channel EQ.vst3");
                         // Raised only once the scan and the first addition are over; any earlier
                         // and openDrawer would wait on the scan. The addition that follows is not
                         // waited for, because the busy drawer is what this state shows.
                         slowReadsWait = true;
                         workbench.addBundle(bundleNamed(workbench, "Slow.vst3"));
                     }));

VELKDEV_WINDOW_STATE("effects-notice", drawerState("effects-notice", [](WindowStage& stage) {
                         velk::EffectsWorkbench& workbench = openDrawer(stage, 1);
                         // This bundle holds only an instrument, so the chain stays empty and
                         // addAndWait ends through bundleWithoutEffects.
                         addAndWait(workbench, "Tape.vst3");
                     }));

VELKDEV_WINDOW_STATE("effects-menu", drawerState("effects-menu", [](WindowStage& stage) {
                         openDrawer(stage, 1);
                         velk::EffectsView& drawer = drawerOf(stage.app);
                         // Rendered and settled before the menu opens, so that it opens from a
                         // button already in its final place.
                         drawer.renderNow();
                         velkdev::settleQuiet(stage);
                         QMenu* menu = drawer.addEffectButton()->showMenu();
                         velkdev::settleQuiet(stage);
                         velkdev::pinPopup(stage.window, menu);
                     }));

// Renders first, so the report tells the present state and not that of the last paint. Notice,
// hint and status are written as null when absent, so the keys stay the same in every report.
Json drawerReport(velk::EffectsView& drawer) {
    drawer.renderNow();
    const velk::EffectsView::Shown shown = drawer.shown();
    // Made as an array explicitly, because a default Json value is null: a drawer without cards
    // reports [] and not null.
    Json cards = Json::array();
    for (const auto& card : shown.cards) {
        Json parameters = Json::array();
        for (const auto& parameter : card.parameters)
            parameters.push_back({{"name", parameter.name}, {"value", parameter.value}});
        cards.push_back({{"name", card.name},
                         {"bypass", card.bypass},
                         {"editor", card.editor},
                         {"moveEarlier", card.moveEarlier},
                         {"moveLater", card.moveLater},
                         {"parameters", parameters}});
    }
    return {{"shown", shown.shown},     {"enabled", shown.enabled},  {"notice", velkdev::json::orNull(shown.notice)},
            {"hint", velkdev::json::orNull(shown.hint)}, {"cards", cards},     {"tail", shown.tail},
            {"preview", shown.preview}, {"stop", shown.stop},        {"bounce", shown.bounce},
            {"status", velkdev::json::orNull(shown.status)}};
}

Json menuReport(const velk::AddEffectMenuButton& button) {
    const velk::AddEffectMenuButton::Shown shown = button.shown();
    Json sections = Json::array();
    for (const auto& section : shown.sections) sections.push_back({{"title", section.title}, {"items", section.items}});
    return {{"sections", sections}, {"row", shown.row}};
}

// --press may be repeated, so all its values are searched. Values other than add-effect are left
// alone.
bool pressesAddEffect(const velkdev::Options& options) {
    const auto presses = options.values("--press");
    return std::find(presses.begin(), presses.end(), "add-effect") != presses.end();
}

// Split in two: act changes the window by opening the menu, and add only describes what is there.
// Both look at the same --press value, so they agree on whether the menu was asked for.
VELKDEV_WINDOW_REPORT({.name = "effectsDrawer",
                       .summary = "effectsDrawer: {shown, enabled, notice, hint, cards, tail, preview, stop, bounce, "
                                  "status} while the drawer shows (or when asked for); --press add-effect opens its "
                                  "menu first and adds menu: {sections, row}",
                       .usage = "--press add-effect",
                       .values = {"--press"},
                       .order = 60,
                       .actOrder = 40,
                       .act =
                               [](velkdev::WindowLook& look) {
                                   if (!pressesAddEffect(look.options)) return;
                                   velk::EffectsView* drawer = drawerIn(look.app);
                                   // Pressing in a window without a drawer does nothing and raises
                                   // no error.
                                   if (!drawer) return;
                                   drawer->renderNow();
                                   // The menu may not have been made yet, so null is tested before
                                   // visibility. One that is already open, as in effects-menu, is
                                   // left as it is and not shown a second time.
                                   if (!drawer->addEffectButton()->menu() ||
                                       !drawer->addEffectButton()->menu()->isVisible())
                                       drawer->addEffectButton()->showMenu();
                                   velkdev::settleQuiet(look.app.model());
                               },
                       .add = [](velkdev::WindowLook& look, Json& out) {
                           // Unasked, a closed drawer adds nothing, so the reports
                           // of windows without it stay as they were.
                           const bool asked = look.options.value("--report").has_value();
                           // Tests only that --report was given, not which report it names. Asking
                           // or pressing goes through drawerIn, which may make the drawer;
                           // otherwise the window is just searched for one.
                           velk::EffectsView* drawer = asked || pressesAddEffect(look.options)
                                                               ? drawerIn(look.app)
                                                               : velk::EffectsView::in(look.window);
                           // Asked for, a hidden drawer is still described and a missing one is
                           // written as null. Not asked for, a hidden or missing drawer leaves the
                           // output without the key, unless add-effect was pressed and a drawer
                           // exists.
                           if (!drawer || (!asked && !drawer->isVisible() && !pressesAddEffect(look.options))) {
                               if (asked) out["effectsDrawer"] = nullptr;
                               return;
                           }
                           out["effectsDrawer"] = drawerReport(*drawer);
                           const velk::AddEffectMenuButton& button = *drawer->addEffectButton();
                           // After a press the menu is reported even if it is no longer visible;
                           // without one, only an open menu is. A button whose menu was never made
                           // adds nothing.
                           if (button.menu() && (pressesAddEffect(look.options) || button.menu()->isVisible()))
                               out["menu"] = menuReport(button);
                       }});

}  // namespace
