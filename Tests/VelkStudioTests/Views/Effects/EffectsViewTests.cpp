// The effects drawer on the offscreen platform over a real workbench with
// fixture plug-ins: what each phase enables, the stop sequence, the notice,
// the tail, the cards bound by slot id, and the add-effect menu that changes
// in place while it is open.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <unicode/locid.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/Effects/EffectsWorkbenchFixture.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingPlaybackServices.hpp"
#include "VelkStudio/Views/Effects/AddEffectMenu.hpp"
#include "VelkStudio/Views/Effects/EffectRow.hpp"
#include "VelkStudio/Views/Effects/EffectsView.hpp"

namespace velk {
namespace {

// Checks the effects drawer's widgets against the workbench behind them, in both directions.
// DrawerFixture builds a library, a workbench on fixture plug-ins and the visible drawer. The
// tests then change the workbench or operate a control, let the queue and the drawer catch up with
// settle() or runUntil(), and compare the two. Work that must be caught half-way is held with
// plugins.hold(), which leaves the load or scan waiting until it is released or cancelled.
// DrawerViewLocale sets ICU's default locale to US English for one scope, so that formatted
// percentages read the same on any machine.
class DrawerViewLocale {
public:
    // ICU's default locale belongs to the whole process. The old one is copied before it is
    // replaced, and the destructor puts it back so that later tests are not affected.
    DrawerViewLocale() : previous_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    ~DrawerViewLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }

private:
    icu::Locale previous_;
};

// The order in the constructor and destructor matters more than the single steps, since the view,
// the workbench and the model all refer to one another.
struct DrawerFixture : testing::Test {
    // The workbench is handed to the library before open(), and the files are added before it too;
    // model() is first used after that. The view comes last because it needs both the environment
    // and the workbench. The live client is kept as well as passed on, so that the destructor can
    // close it. The view is shown because isVisible() is false for children of a hidden window.
    DrawerFixture() {
        test::offscreenApplication();
        EffectsWorkbench::Parts parts = plugins.parts();
        parts.pluginFolders = std::vector<std::filesystem::path>{folder / "plugins"};
        parts.catalogFile = folder / "plugins.json";
        live = VST3LiveClient::make(library.queue, liveHost.parts());
        parts.live = live;
        workbench = EffectsWorkbench::make(library.queue, preferences, platform, std::move(parts));
        library.effects = workbench;
        library.addFiles({"Kick.wav", "Snare.wav"});
        library.open();
        environment = std::make_unique<AppEnvironment>(test::environmentOf(model()));
        view = std::make_unique<EffectsView>(*environment, *workbench, library.queue);
        view->resize(1100, 420);
        view->show();
        settle();
    }
    // The view goes first, so nothing is drawn during the shutdown. Held plug-in work is then
    // released, since some tests end while it is still held, the live client is closed, and the
    // queue runs once more to deliver what that leaves.
    ~DrawerFixture() override {
        view.reset();
        plugins.release();
        live->close();
        library.queue.runPending();
    }

    AppModel& model() { return *library.model; }
    // Run the queue first and render second: the drawer has to hear of a change before it can draw
    // it.
    void settle() {
        library.queue.runPending();
        view->renderNow();
    }
    // For work that finishes at its own pace. The drawer is rendered before each look at the
    // condition, so the condition may read widgets as well as the workbench. Assert on the result,
    // since the condition may never have come true.
    bool runUntil(const std::function<bool()>& done) {
        return test::pumpUntil(library.queue, [&] {
            view->renderNow();
            return done();
        });
    }
    bool idle() { return !workbench->effectsActivity().isBusy(); }
    // Sets both the whole selection and the single selected id, which becomes the first of the
    // ids. An empty list clears both.
    void select(std::vector<std::int64_t> ids) {
        auto& selection = area<SelectionState>(model());
        selection.setSelection({ids.begin(), ids.end()});
        selection.setSelectedID(ids.empty() ? std::nullopt : std::optional(ids.front()));
        settle();
    }
    static VST3Plugin plugin(const std::filesystem::path& bundle, const std::string& name,
                             PluginKind kind = PluginKind::effect) {
        return VST3Plugin{bundle, name, name, kind};
    }
    // Makes a slot for a bundle path that need not exist on disk. The id comes from the slot
    // itself, so tests that follow a slot read its id and do not assume one.
    static EffectSlot slot(const std::string& name, std::vector<VST3Parameter> parameters, bool editor = false) {
        EffectSlot made = EffectSlot::make(plugin("/p/" + name + ".vst3/", name), std::move(parameters));
        made.hasEditor = editor;
        return made;
    }
    // Puts the chain in directly and not through addBundle, so a test can start from a filled
    // chain without a load of its own.
    void holdChain(EffectChain chain) {
        workbench->setChain(std::move(chain));
        settle();
    }
    // A bundle folder (VST3) or file (CLAP) under the plug-in folder, with
    // its classes; the path as discovery gives it.
    std::filesystem::path bundle(const std::string& name, PluginKind kind) {
        const std::filesystem::path where = folder / "plugins" / name;
        std::filesystem::create_directories(folder / "plugins");
        std::filesystem::path found = where;
        // The comparison is exact, so a name such as "Verb.CLAP" takes the file branch. A folder
        // bundle gets a closing slash, and the same path is both the key for its classes and the
        // value that tests compare with.
        if (where.extension() == ".vst3") {
            std::filesystem::create_directories(where);
            found = where.string() + "/";
        } else {
            std::ofstream(where) << "clap";
        }
        plugins.bundles[found] = {plugin(found, std::filesystem::path(name).stem().string(), kind)};
        return found;
    }
    // A failed assertion here ends only this helper; the calling test goes on.
    void readCatalog() {
        workbench->readCatalog(false);
        ASSERT_TRUE(runUntil([&] { return !workbench->scanning(); }));
    }
    // Lists what a user would see: hidden actions are left out, a bare separator becomes "-", and
    // a separator that carries text is given by that text.
    std::vector<std::string> actionTexts(QMenu* menu) {
        std::vector<std::string> texts;
        for (QAction* action : menu->actions()) {
            if (!action->isVisible()) continue;
            texts.push_back(action->isSeparator() && action->text().isEmpty() ? "-" : action->text().toStdString());
        }
        return texts;
    }

    // Members are destroyed in reverse order. The folder, preferences, platform, plug-ins and live
    // host therefore outlive the library and the workbench built on them.
    test::TempDir folder{"drawer"};
    InMemoryPreferences preferences;
    test::WorkbenchPlatform platform;
    test::WorkbenchPlugins plugins;
    test::WorkbenchLiveHost liveHost;
    test::ModelLibrary library;
    std::shared_ptr<VST3LiveClient> live;
    std::shared_ptr<EffectsWorkbench> workbench;
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<EffectsView> view;
};

TEST_F(DrawerFixture, TheHintAndTheSelectedSamplesDecidePreviewAndBounce) {
    EXPECT_TRUE(view->hintLabel()->isVisible());
    EXPECT_FALSE(view->chainArea()->isVisible());
    select({library.idOf("Kick"), library.idOf("Snare")});
    EXPECT_EQ(workbench->samples().size(), 2u) << "the drawer follows the action targets";
    // Preview and bounce need both a sample and an effect. Here two samples are selected but the
    // chain is empty; at the end of the test the chain is filled and the selection empty.
    EXPECT_FALSE(view->previewButton()->isEnabled()) << "an empty chain previews nothing";
    EXPECT_FALSE(view->bounceButton()->isEnabled());
    EXPECT_EQ(view->bounceButton()->text(), "Bounce All\u2026");

    holdChain({slot("Echo", {})});
    EXPECT_FALSE(view->hintLabel()->isVisible());
    EXPECT_TRUE(view->chainArea()->isVisible());
    EXPECT_EQ(view->chainArea()->height(), EffectsView::chainHeight);
    EXPECT_TRUE(view->previewButton()->isEnabled());
    EXPECT_TRUE(view->bounceButton()->isEnabled());
    select({library.idOf("Snare")});
    // The wording follows the number of samples: "Bounce All…" for two and "Bounce…" for one.
    EXPECT_EQ(view->bounceButton()->text(), "Bounce\u2026");
    select({});
    EXPECT_TRUE(workbench->samples().empty());
    EXPECT_FALSE(view->previewButton()->isEnabled());
    EXPECT_FALSE(view->bounceButton()->isEnabled());
}

TEST_F(DrawerFixture, LoadingAnEffectLeavesOnlyCancelAndCloseAndStopRunsTheWholeSequence) {
    holdChain({slot("Echo", {VST3Parameter{1, "Mix", 0.5, 0}})});
    select({library.idOf("Kick")});
    const auto tape = bundle("Tape.vst3", PluginKind::effect);
    // Keeps the load from finishing, so the drawer can be looked at while it is in the loading
    // phase.
    plugins.hold();
    workbench->addBundle(tape);
    settle();
    ASSERT_EQ(workbench->activity(), EffectsControls::Activity::loadingEffect);
    EXPECT_FALSE(view->chainArea()->isEnabled());
    EXPECT_FALSE(view->tailSlider()->isEnabled());
    EXPECT_FALSE(view->rescanButton()->isEnabled());
    EXPECT_FALSE(view->addEffectButton()->isEnabled());
    EXPECT_FALSE(view->previewButton()->isEnabled());
    EXPECT_FALSE(view->bounceButton()->isEnabled());
    EXPECT_EQ(view->stopButton()->text(), "Cancel");
    EXPECT_TRUE(view->stopButton()->isEnabled());
    EXPECT_TRUE(view->closeButton()->isEnabled());
    EXPECT_EQ(view->statusLabel()->text(), "Loading effect\u2026");

    auto& playback = area<PlaybackStore>(model());
    // A preview is set by hand so that the button has something to end. One click must clear it,
    // stop the player with a fade and cancel the load.
    playback.setPreview(library.idOf("Kick"));
    view->stopButton()->click();
    settle();
    EXPECT_EQ(playback.preview(), std::nullopt);
    // The model knows the player only by its interface. The cast reaches the recording one to read
    // its stops, and gives null if another kind is in place.
    auto* player = dynamic_cast<RecordingSamplePlayer*>(&area<SamplePlayerControls>(model()));
    ASSERT_NE(player, nullptr);
    ASSERT_FALSE(player->stops.empty());
    EXPECT_TRUE(player->stops.back()) << "the player stops with a fade";
    // The plug-ins are still held, so the workbench is idle because the load was given up and not
    // because it finished.
    EXPECT_TRUE(idle());
    EXPECT_EQ(view->stopButton()->text(), "Stop");
    EXPECT_TRUE(view->chainArea()->isEnabled());
}

TEST_F(DrawerFixture, ClosingCancelsTheJobUnlessABounceTargetIsBeingChosen) {
    holdChain({slot("Echo", {})});
    area<EffectsAuditionCoordinator>(model()).setShowEffects(true);
    ASSERT_TRUE(workbench->isOpen());
    select({library.idOf("Kick")});
    view->bounceButton()->click();
    settle();
    ASSERT_EQ(platform.savePanels.size(), 1u);
    // While the save panel waits for an answer, neither Stop nor Close can be used. Answering with
    // no file ends the choice and makes Close available again.
    EXPECT_FALSE(view->stopButton()->isEnabled());
    EXPECT_FALSE(view->closeButton()->isEnabled());
    platform.fileAnswer(std::nullopt);
    settle();
    EXPECT_TRUE(view->closeButton()->isEnabled());

    plugins.hold();
    workbench->addBundle(bundle("Tape.vst3", PluginKind::effect));
    settle();
    ASSERT_EQ(workbench->activity(), EffectsControls::Activity::loadingEffect);
    // Nothing asks for a file now, so Close works during a load. The load is still held, and being
    // idle afterwards shows that closing cancelled it.
    view->closeButton()->click();
    settle();
    EXPECT_FALSE(workbench->isOpen());
    EXPECT_TRUE(idle()) << "closing cancels the load";
}

TEST_F(DrawerFixture, ScanningShowsReadingAndKeepsTheChainUsable) {
    holdChain({slot("Echo", {})});
    select({library.idOf("Kick")});
    bundle("Tape.vst3", PluginKind::effect);
    plugins.hold();
    workbench->readCatalog(false);
    // Waits until the scan has really reached a plug-in and is held there; before that the drawer
    // might not yet show the reading phase.
    ASSERT_TRUE(runUntil([&] { return plugins.waiting() > 0; }));
    EXPECT_EQ(view->statusLabel()->text(), "Reading plug-ins\u2026");
    EXPECT_TRUE(view->statusLabel()->isVisible());
    EXPECT_FALSE(view->rescanButton()->isEnabled());
    EXPECT_FALSE(view->addEffectButton()->isEnabled());
    // A scan blocks just the two controls that depend on the catalogue, Rescan and the add button.
    // Loading an effect, by contrast, disables the chain and the tail slider too.
    EXPECT_TRUE(view->chainArea()->isEnabled());
    EXPECT_TRUE(view->tailSlider()->isEnabled());
    EXPECT_TRUE(view->previewButton()->isEnabled());
    EXPECT_TRUE(view->bounceButton()->isEnabled());
    plugins.release();
    ASSERT_TRUE(runUntil([&] { return !workbench->scanning(); }));
    EXPECT_FALSE(view->statusLabel()->isVisible());
    EXPECT_TRUE(view->rescanButton()->isEnabled());
}

TEST_F(DrawerFixture, ABundleWithoutEffectsIsNamedAndShowAllAddsItAgain) {
    const auto tape = bundle("Tape.vst3", PluginKind::instrument);
    workbench->addBundle(tape);
    // The bundle holds just an instrument, so nothing joins the chain and the notice names it by
    // its file name without the extension.
    ASSERT_TRUE(runUntil([&] { return view->noticeRow()->isVisible(); }));
    EXPECT_EQ(view->shown().notice,
              "No audio effects were found in Tape. Another kind of plug-in will not work as an effect.");
    view->showAllButton()->click();
    EXPECT_TRUE(workbench->showAllPlugins());
    ASSERT_TRUE(runUntil([&] { return !platform.menus.empty(); })) << "the bundle is offered again, whole";
    settle();
    EXPECT_FALSE(view->noticeRow()->isVisible());
    // Chooses the first entry of the menu that the platform was asked to show. Only this answer
    // adds the plug-in; turning on the setting merely offers it.
    platform.menuAnswer(0);
    ASSERT_TRUE(runUntil([&] { return workbench->chain().size() == 1; }));
    EXPECT_EQ(workbench->chain().front().plugin.bundle, tape);
}

TEST_F(DrawerFixture, TheTailSliderRunsFromNoneToTenSeconds) {
    QSlider* tail = view->tailSlider();
    EXPECT_EQ(tail->width(), 90);
    tail->setValue(tail->minimum());
    settle();
    EXPECT_EQ(workbench->tailSeconds(), 0);
    EXPECT_EQ(view->tailValue()->text(), "0.0 s");
    tail->setValue(tail->maximum());
    settle();
    EXPECT_EQ(workbench->tailSeconds(), 10);
    EXPECT_EQ(view->tailValue()->text(), "10.0 s");
    // The positions are taken from the slider's own range, so the test does not depend on its
    // number of steps: a quarter of the way is 2.5 of 10 seconds.
    tail->setValue(tail->maximum() / 4);
    settle();
    EXPECT_EQ(view->tailValue()->text(), "2.5 s");
}

TEST_F(DrawerFixture, ACardAloneMovesNowhereAndRemovingItBringsTheHintBack) {
    holdChain({slot("Echo", {})});
    ASSERT_EQ(view->cards().size(), 1u);
    EffectRow* card = view->cards().front();
    // A single card is both first and last, so neither direction is open to it, on its buttons or
    // in its menu.
    EXPECT_FALSE(card->moveEarlierButton()->isEnabled());
    EXPECT_FALSE(card->moveLaterButton()->isEnabled());
    QMenu* menu = card->contextMenu();
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "Move Effect Earlier");
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_FALSE(items[1]->isEnabled());
    // The list above holds pointers to this menu's actions, so none of them may be used from here
    // on.
    delete menu;
    card->removeButton()->click();
    // Removal takes more than one turn of the queue, so wait for the empty chain and for the
    // workbench to be idle.
    ASSERT_TRUE(runUntil([&] { return workbench->chain().empty() && idle(); }));
    EXPECT_TRUE(view->cards().empty());
    EXPECT_TRUE(view->hintLabel()->isVisible());
}

TEST_F(DrawerFixture, CardsShowTheEditorOrTheirParametersAndMoveByID) {
    holdChain({slot("Amp", {VST3Parameter{1, "Drive", 0.5, 0}}, true), slot("Plain", {}),
               slot("Sliders", {VST3Parameter{1, "Mix", 0.5, 0}})});
    // This is a copy of the card list. It keeps the old order after the move, so the widgets can
    // be compared with their new places.
    const auto cards = view->cards();
    ASSERT_EQ(cards.size(), 3u);
    // An editor of its own: the name and bypass rows only.
    EXPECT_TRUE(cards[0]->editorButton()->isVisible());
    EXPECT_TRUE(cards[0]->parameterRows().empty());
    EXPECT_FALSE(cards[0]->noParametersLabel()->isVisible());
    EXPECT_EQ(cards[0]->contextMenu()->actions().front()->text(), "Open Editor\u2026");
    EXPECT_FALSE(cards[0]->moveEarlierButton()->isEnabled());
    EXPECT_TRUE(cards[0]->moveLaterButton()->isEnabled());
    // No editor and no parameters.
    EXPECT_FALSE(cards[1]->editorButton()->isVisible());
    EXPECT_TRUE(cards[1]->noParametersLabel()->isVisible());
    EXPECT_FALSE(cards[2]->noParametersLabel()->isVisible());
    ASSERT_EQ(cards[2]->parameterRows().size(), 1u);
    EXPECT_EQ(cards[2]->width(), EffectRow::cardWidth);

    const std::string sliders = cards[2]->slotID();
    cards[2]->moveEarlierButton()->click();
    ASSERT_TRUE(runUntil([&] { return workbench->chain()[1].id == sliders && idle(); }));
    // The same widget must turn up at index 1. A card built anew, or one simply filled with
    // another slot's values, would fail here.
    EXPECT_EQ(view->cards()[1], cards[2]) << "the card moves with its slot";
    // "Plain" is now last, so its buttons must have changed even though it was not the card that
    // was clicked.
    EXPECT_TRUE(view->cards()[2]->moveEarlierButton()->isEnabled());
    EXPECT_FALSE(view->cards()[2]->moveLaterButton()->isEnabled());
}

TEST_F(DrawerFixture, ParameterSlidersTakeTheirStepsAndShowPercentages) {
    // Has to be in place before the chain is set, because the percentages are formatted as the
    // cards are drawn.
    const DrawerViewLocale english;
    // The last number of each parameter is its count of steps. With 0 it is continuous and the
    // slider gets 10,000 positions; otherwise the slider's maximum is that count.
    holdChain({slot("Sliders", {VST3Parameter{1, "Smooth", 0.5, 0}, VST3Parameter{2, "Switch", 0, 1},
                                VST3Parameter{3, "Mode", 0, 4}})});
    const auto& rows = view->cards().front()->parameterRows();
    ASSERT_EQ(rows.size(), 3u);
    struct Case {
        std::size_t row;
        int maximum;
        int position;
        double value;
        const char* text;
    };
    // The value is the position divided by the maximum: 1,234 of 10,000 is 0.1234, shown as 12%,
    // and 3 of 4 is 0.75. The parameter keeps the exact value and just the text is rounded.
    const Case cases[] = {{0, 10'000, 1234, 0.1234, "12%"}, {1, 1, 1, 1, "100%"}, {2, 4, 2, 0.5, "50%"},
                          {2, 4, 3, 0.75, "75%"}};
    EXPECT_EQ(rows[0].value->text(), "50%");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(rows[c.row].slider->maximum(), c.maximum);
        rows[c.row].slider->setValue(c.position);
        settle();
        EXPECT_DOUBLE_EQ(workbench->chain().front().parameterValue(rows[c.row].parameter), c.value);
        EXPECT_EQ(rows[c.row].value->text(), c.text);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(rows[c.row].slider);
        ASSERT_NE(accessible, nullptr);
        // Assistive technology must hear the percentage and not the raw position, which would be
        // 1234 in the first case.
        EXPECT_EQ(accessible->text(QAccessible::Value), c.text);
        EXPECT_EQ(rows[c.row].slider->accessibleName().toStdString(), rows[c.row].parameter.name);
    }
}

TEST_F(DrawerFixture, BypassFlipsFromTheBoxAndTheContextMenu) {
    holdChain({slot("Echo", {}), slot("Verb", {})});
    EffectRow* card = view->cards()[1];
    // The second card is used, so a change that went to the first slot by mistake would be
    // noticed.
    card->bypassBox()->click();
    settle();
    EXPECT_TRUE(workbench->chain()[1].bypass);
    QMenu* menu = card->contextMenu();
    ASSERT_EQ(menu->actions().size(), 4);
    // For a card without an editor the bypass item is at index 2, after the two moves. Its text
    // names what a click will do, so a bypassed effect offers "Enable Effect".
    QAction* fourth = menu->actions()[2];
    EXPECT_EQ(fourth->text(), "Enable Effect");
    fourth->trigger();
    settle();
    EXPECT_FALSE(workbench->chain()[1].bypass);
    EXPECT_FALSE(card->bypassBox()->isChecked());
    // The menu is asked for again, so its text is taken after the change.
    EXPECT_EQ(card->contextMenu()->actions()[2]->text(), "Bypass Effect");
}

TEST_F(DrawerFixture, ALongNameIsCutToOneLineWithTheWholeNameAsItsTooltip) {
    const std::string name = "A Very Long Plug-in Name That Could Never Fit On One Card Of The Drawer";
    holdChain({slot(name, {})});
    EffectRow* card = view->cards().front();
    EXPECT_NE(card->nameLabel()->text().toStdString(), name);
    EXPECT_TRUE(card->nameLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(card->nameLabel()->toolTip().toStdString(), name);
    // The label may be at most one line of its font high, with two points to spare, so the name is
    // shortened and not wrapped.
    EXPECT_LE(card->nameLabel()->sizeHint().height(), card->nameLabel()->fontMetrics().lineSpacing() + 2);
}

TEST_F(DrawerFixture, RemovingTheFirstCardWhileTheSecondIsDraggedKeepsTheSecondOnItsSlot) {
    holdChain({slot("Echo", {VST3Parameter{1, "Mix", 0.5, 0}}), slot("Verb", {VST3Parameter{1, "Mix", 0.5, 0}})});
    EffectRow* second = view->cards()[1];
    const std::string secondID = second->slotID();
    QSlider* dragged = second->parameterRows().front().slider;
    // Marks the slider as held, as it is in the middle of a mouse drag, while the first card is
    // removed.
    dragged->setSliderDown(true);
    workbench->removeEffect(view->cards()[0]->slotID());
    ASSERT_TRUE(runUntil([&] { return workbench->chain().size() == 1 && idle(); }));
    // The second effect is now at index 0, and 2,000 of 10,000 is 0.2. The value has to reach it
    // by its slot id; a card that remembered index 1 would write past the chain.
    dragged->setValue(2'000);
    dragged->setSliderDown(false);
    settle();
    ASSERT_EQ(workbench->chain().size(), 1u);
    EXPECT_EQ(workbench->chain().front().id, secondID);
    EXPECT_DOUBLE_EQ(workbench->chain().front().parameters.front().value, 0.2);
    // The card is still the same widget, so the drag was not cut off by a rebuild.
    EXPECT_EQ(view->cards(), std::vector<EffectRow*>{second});
}

TEST_F(DrawerFixture, WithoutPlugInsTheMenuSaysSoAboveTheRow) {
    readCatalog();
    QMenu* menu = view->addEffectButton()->showMenu();
    EXPECT_EQ(actionTexts(menu), (std::vector<std::string>{"No VST3 or CLAP plugins installed", "-",
                                                           "Show All Plug-ins"}));
    // The message is a menu entry but must not be one that can be chosen.
    EXPECT_FALSE(menu->actions().front()->isEnabled());
    menu->close();
}

TEST_F(DrawerFixture, TheShowAllRowRevealsHiddenBundlesInTheOpenMenu) {
    bundle("Delay.vst3", PluginKind::effect);
    bundle("Synth.vst3", PluginKind::instrument);
    bundle("Keys.clap", PluginKind::instrument);
    readCatalog();
    AddEffectMenuButton* button = view->addEffectButton();
    QMenu* menu = button->showMenu();
    using Section = AddEffectMenuButton::ShownSection;
    // The one CLAP bundle is an instrument, so with effects alone there is no CLAP section at all,
    // not an empty one.
    const std::vector<Section> effectsOnly{{"VST3", {"Delay"}}};
    const std::vector<Section> all{{"VST3", {"Delay", "Synth"}}, {"CLAP", {"Keys"}}};
    EXPECT_EQ(button->shown().sections, effectsOnly);
    EXPECT_EQ(button->shown().row, "Show All Plug-ins");
    // Taken before the row is clicked, to show later that the open menu grew to make room for the
    // new entries.
    const int shortHeight = menu->sizeHint().height();

    ShowAllPluginsRow* row = button->row();
    // The click goes to the row widget inside the menu, which changes its sections in place. The
    // label, the accessible name and the action's text all have to change with it, and the choice
    // is stored in the preferences.
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_TRUE(menu->isVisible()) << "the menu stays open";
    EXPECT_EQ(button->shown().sections, all);
    EXPECT_EQ(button->shown().row, "Show Effects Only");
    EXPECT_EQ(row->accessibleName(), "Show Effects Only");
    EXPECT_EQ(button->rowItem()->text(), "Show Effects Only");
    EXPECT_EQ(preferences.boolValue(EffectsWorkbench::showAllKey), true);
    EXPECT_GT(menu->sizeHint().height(), shortHeight);

    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_EQ(button->shown().sections, effectsOnly);
    EXPECT_EQ(preferences.boolValue(EffectsWorkbench::showAllKey), false);

    // Pressed inside and released outside: nothing changes.
    QTest::mousePress(row, Qt::LeftButton, {}, row->rect().center());
    // This point is 20 points below the row, so the release falls outside and the press is
    // dropped.
    QTest::mouseMove(row, QPoint(row->width() / 2, row->height() + 20));
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() + 20));
    EXPECT_FALSE(workbench->showAllPlugins());
    EXPECT_EQ(button->shown().sections, effectsOnly);

    // Chosen as an item (from the keyboard), the row flips the same way.
    button->rowItem()->trigger();
    EXPECT_TRUE(workbench->showAllPlugins());
    EXPECT_EQ(button->shown().sections, all);
    EXPECT_EQ(row->label(), "Show Effects Only");
    menu->close();
}

TEST_F(DrawerFixture, TheMenuListsCLAPApartAndAddsTheChosenBundle) {
    // The extension is in capitals, yet the bundle must still be listed under CLAP and by its name
    // without the extension.
    const auto verb = bundle("Verb.CLAP", PluginKind::effect);
    readCatalog();
    AddEffectMenuButton* button = view->addEffectButton();
    QMenu* menu = button->showMenu();
    EXPECT_EQ(button->shown().sections, (std::vector<AddEffectMenuButton::ShownSection>{{"CLAP", {"Verb"}}}));
    QAction* item = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Verb") item = action;
    ASSERT_NE(item, nullptr);
    // Triggers the entry without a mouse click. Loading goes through the queue, so the chain is
    // checked once the workbench is idle.
    item->trigger();
    ASSERT_TRUE(runUntil([&] { return workbench->chain().size() == 1 && idle(); }));
    EXPECT_EQ(workbench->chain().front().plugin.bundle, verb);
    menu->close();

    plugins.hold();
    workbench->readCatalog(false);
    settle();
    EXPECT_FALSE(button->isEnabled()) << "not while the catalogue is read";
    // Lets the held read go on now that the button has been checked.
    plugins.release();
}

}  // namespace
}  // namespace velk
