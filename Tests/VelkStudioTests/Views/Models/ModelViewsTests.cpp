// The model download sheet in its dialog and the Models tab, on the offscreen
// platform, over a model whose packs come from a scripted source and a
// models folder of the test's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollArea>
#include <QTabWidget>
#include <QSize>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "../../Coordination/Models/ModelPacksDoubles.hpp"
#include "TestSupport/ScopedICULocale.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/App/Diagnostics/CrashCapture.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/EmbedderFactory.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Support/Text/ByteCountText.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Settings/ModelPackRowValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Views/Models/ModelPackRow.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Views/Settings/ModelsSettingsView.hpp"
#include "VelkStudio/Views/Settings/SettingsWindow.hpp"

namespace velk {
namespace {

// Matches a whole entry, not a part of one: a sentence that only contains `item` among other words
// does not count.
bool listsText(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// The window's queue as the hang detector sees it, counting the work of it
// that ran (the detector's pings among it).
class PingCountingQueue final : public MainQueue {
public:
    // Keeps a reference, so the wrapped queue has to outlive this one.
    explicit PingCountingQueue(MainQueue& inner) : inner_(inner) {}
    // The count rises after the work has run, so ran() tells of finished work and not of what is
    // still waiting. The counter is captured as a shared pointer, not through `this`, since the
    // inner queue can run the work later than this object lives.
    void post(Work work) override {
        inner_.post([ran = ran_, work = std::move(work)] {
            work();
            ++*ran;
        });
    }
    // Delayed work is passed on uncounted: only what came through post() moves ran().
    void postAfter(Duration delay, Work work) override { inner_.postAfter(delay, std::move(work)); }
    bool isCurrent() const override { return inner_.isCurrent(); }
    int ran() const { return ran_->load(); }

private:
    MainQueue& inner_;
    // Shared with work still posted when this is gone.
    std::shared_ptr<std::atomic<int>> ran_ = std::make_shared<std::atomic<int>>(0);
};

// Members are built in the order declared, before the constructor body, and destroyed in reverse.
// So the window goes before the environment, and the environment before the library whose model it
// was made from. Keep that order when adding members.
struct ModelViewsFixture : testing::Test {
    QApplication& application = test::offscreenApplication();

    // The scripted source and the first sound go in before open(), and the environment comes after
    // it, because it is made from the opened model. The dialogs come last, as they need the
    // environment, the queue and the window.
    ModelViewsFixture() {
        source = std::make_shared<test::ScriptedPackSource>(models.path() / "Models");
        library.modelPacks = source;
        // A library with a folder: no welcome sheet in the way.
        library.addFiles({"Kick.wav"});
        library.open();
        environment = std::make_unique<AppEnvironment>(test::environmentOf(model()));
        window.resize(900, 700);
        window.show();
        dialogs = &RootDialogs::attach(*environment, library.queue, &window);
    }

    AppModel& model() { return *library.model; }
    ModelPacksCoordinator& packs() { return area<ModelPacksCoordinator>(model()); }
    ModelState& modelState() { return area<ModelState>(model()); }
    ModelDownloadState& downloads() { return modelState().downloads(); }

    // Runs the manual queue and Qt's events until `done` holds.
    bool pump(const std::function<bool()>& done) {
        // Qt's events are delivered just before the condition is asked, so `done` reads widgets
        // that have already seen what the queue's work posted. The result is false when the
        // condition did not come true, which is why callers assert on it.
        return test::pumpUntil(library.queue, [&] {
            QApplication::processEvents();
            return done();
        });
    }
    // Gives the source a list to serve. Until a test calls this, a fetch ends in failure, and the
    // offline tests rely on that. There is no entry for "language", so that pack has no known size
    // here.
    void answerList() {
        source->answer(test::listOf({test::entryFor("clap", 300'000'000), test::entryFor("deepfilternet", 300'000'000),
                                     test::entryFor("birdnet", 300'000'000)}));
    }
    // The sheet's pack rows (by name: the row type has no meta-object of its own).
    std::vector<ModelPackRow*> sheetRows() {
        std::vector<ModelPackRow*> rows;
        // isVisibleTo() asks whether the row would show if the sheet did, so rows the sheet has
        // hidden are left out even though they are still its children.
        for (QWidget* child : sheet()->findChildren<QWidget*>(QStringLiteral("modelPackRow")))
            if (auto* row = dynamic_cast<ModelPackRow*>(child); row && row->isVisibleTo(sheet())) rows.push_back(row);
        return rows;
    }
    // A failed ASSERT leaves only this helper; the test that called it runs on to its own checks.
    void loadList() {
        packs().loadModelList(true);
        ASSERT_TRUE(pump([&] { return !downloads().isLoadingManifest(); }));
    }
    // Null while no sheet is open, which tests use to wait for it to close. The helpers that look
    // inside the sheet dereference it, so they may be called only while it is open.
    QWidget* sheet() { return dialogs->sheetDialog(); }
    QPushButton* sheetButton(const char* name) { return sheet()->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // Returns null if the sheet did not open, so callers wrap the call in ASSERT_TRUE; ASSERT
    // itself cannot be used in a function that returns a value. The wait also covers the list
    // fetch, so the buttons can be read in their settled state. The action given to the prompt
    // only counts, which lets tests tell "ran once" from "ran twice" or "dropped".
    QWidget* openPrompt(ModelFeature feature) {
        packs().prompt(feature, [this] { ++continued; });
        EXPECT_TRUE(pump([&] { return sheet() != nullptr && !downloads().isLoadingManifest(); }));
        return sheet();
    }
    // Starts the sheet's batch, its install held open.
    void startHeldDownload() {
        // The script is set before the click, so the install finds it when it starts. Once
        // isHolding() is true the batch stays at work until source->release() or a stop.
        source->script("clap", test::InstallScript::waitsForRelease);
        sheetButton("modelPromptDownload")->click();
        ASSERT_TRUE(pump([&] { return source->isHolding(); }));
    }

    // The tests compare whole English sentences and sizes such as "300 MB", so the locale is fixed
    // for the life of the fixture.
    test::ScopedICULocale english;
    test::TempDir models{"modelviews"};
    // Reads models.path(), so it has to stay declared after `models`. The variable names the same
    // folder that the scripted source is given.
    test::ScopedEnv modelsFolder{"TESSMERE_MODELS_DIR", (models.path() / "Models").c_str()};
    std::shared_ptr<test::ScriptedPackSource> source;
    test::ModelLibrary library;
    std::unique_ptr<AppEnvironment> environment;  // the dialogs keep a reference
    QWidget window;
    RootDialogs* dialogs = nullptr;
    // How often the action behind the prompt has run.
    int continued = 0;
};

TEST_F(ModelViewsFixture, TheSheetSaysWhatStillWorksAndWhatReindexes) {
    answerList();
    struct Case {
        ModelFeature feature;
        std::string title;
        bool without;
        bool reindex;
    };
    const std::string without = "Searching by name still works without it.";
    const std::string reindex = "Existing samples in your library will be re-indexed, which can take a while.";
    for (const Case& c : {Case{ModelFeature::textSearch, "Download Listening model?", true, true},
                          Case{ModelFeature::noiseReduction, "Download Noise reduction model?", false, false}}) {
        SCOPED_TRACE(std::string(toString(c.feature)));
        ASSERT_TRUE(openPrompt(c.feature));
        // What the sheet presents as plain values: title, texts and button titles, in order.
        const auto shown = dialogs->presented();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->title, c.title);
        // Compares two truth values, so the noise reduction case also checks that the sentence is
        // absent, not just that it may be.
        EXPECT_EQ(listsText(shown->texts, without), c.without);
        EXPECT_EQ(listsText(shown->texts, reindex), c.reindex);
        // Each feature here needs one pack of 300'000'000 bytes, and sizes count in decimal units,
        // hence 300 MB.
        EXPECT_EQ(shown->buttons,
                  (std::vector<std::string>{"Not Now", "Models Settings…", "Download (300 MB)"}));
        EXPECT_TRUE(sheetButton("modelPromptDownload")->isEnabled());
        // The old sheet has to be gone before the next case. Otherwise openPrompt() would find it
        // still open, return at once, and the checks would read the previous feature's texts.
        modelState().setPrompt(std::nullopt);
        ASSERT_TRUE(pump([&] { return sheet() == nullptr; }));
    }
}

TEST_F(ModelViewsFixture, WithoutAListReturnDoesNothingAndTryAgainFetches) {
    // No list was given to the source, so the fetch made for this prompt fails and the sheet opens
    // without sizes.
    ASSERT_TRUE(openPrompt(ModelFeature::textSearch));
    // This pointer is used again after the retry: the sheet has to update the same button in place
    // and not build a new one.
    auto* download = sheetButton("modelPromptDownload");
    EXPECT_FALSE(download->isEnabled());
    EXPECT_EQ(download->text().toStdString(), "Download");
    auto* failure = sheet()->findChild<QLabel*>(QStringLiteral("modelListFailure"));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isVisibleTo(sheet()));
    EXPECT_EQ(failure->text().toStdString(),
              "The list of models could not be loaded from the website. Try again when you are online.");

    // The key goes to the sheet itself, the way Return would reach a dialog's default action. With
    // Download disabled it must neither start an install nor close the prompt.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(sheet(), &press);
    // Lets queued work run first; an empty started() straight after the key would prove nothing.
    library.settle();
    EXPECT_TRUE(source->started().empty());
    EXPECT_TRUE(modelState().prompt().has_value());

    answerList();
    // Taken before the click, so the check below counts only the retry: one click, one fetch.
    const int before = source->fetches();
    sheetButton("modelListTryAgain")->click();
    // The end of the fetch and the refresh of the button are two steps, so both are waited for.
    ASSERT_TRUE(pump([&] { return !downloads().isLoadingManifest() && download->isEnabled(); }));
    EXPECT_EQ(source->fetches(), before + 1);
    EXPECT_FALSE(failure->isVisibleTo(sheet()));
    EXPECT_EQ(download->text().toStdString(), "Download (300 MB)");
}

// The download fails before the sheet is opened, so the sheet has to pick up the failure from the
// shared download state and not from a batch of its own.
TEST_F(ModelViewsFixture, AFailedEntryShowsItsRedLineAndKeepsTheDownloadDisabled) {
    answerList();
    loadList();
    source->script("clap", test::InstallScript::fails);
    packs().downloadModels({test::catalogPack("clap")});
    // The failed entry stays among the items after the batch has ended. That is what the sheet's
    // row reads later.
    ASSERT_TRUE(pump([&] { return !downloads().isWorking() && downloads().items().contains("clap"); }));
    ASSERT_TRUE(openPrompt(ModelFeature::textSearch));
    EXPECT_FALSE(sheetButton("modelPromptDownload")->isEnabled());
    ASSERT_EQ(sheetRows().size(), 1u);
    ModelPackRow* row = sheetRows()[0];
    EXPECT_EQ(row->statusKind(), ModelPackStatusKind::failure);
    EXPECT_TRUE(row->failureLabel()->isVisibleTo(sheet()));
    // Plain text keeps characters such as < in an error message from being read as markup.
    EXPECT_EQ(row->failureLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(row->buttons().empty());
}

// Whichever of the availability watch and the batch's end comes first closes
// the prompt; the other finds none, so the action runs once.
struct ModelPromptEnds : ModelViewsFixture, testing::WithParamInterface<bool> {};

// The install is held open, so the test decides which end comes first: availability turning true
// while the batch still works, or the batch ending while availability still says no.
TEST_P(ModelPromptEnds, TheActionRunsOnceWhicheverEndComesFirst) {
    const bool watchFirst = GetParam();
    bool available = false;
    // The hook refers to a local variable, so flipping `available` later changes the answer
    // without setting the hook again.
    modelState().availability = [&available](ModelFeature) { return available; };
    answerList();
    loadList();
    ASSERT_TRUE(openPrompt(ModelFeature::textSearch));
    startHeldDownload();
    EXPECT_FALSE(sheetButton("modelPromptDownload")->isEnabled());
    if (watchFirst) {
        available = true;
        // Changing `available` tells nobody; raising the revision is what makes the watch ask
        // again.
        downloads().raiseRevision();
        // The install is still held at this point, so only the watch can have closed the prompt.
        ASSERT_TRUE(pump([&] { return !modelState().prompt().has_value(); }));
        EXPECT_EQ(continued, 1);
        source->release();
        ASSERT_TRUE(pump([&] { return !downloads().isWorking(); }));
    } else {
        // `available` is still false here, so it is the end of the batch alone that closes the
        // prompt and runs the action.
        source->release();
        ASSERT_TRUE(pump([&] { return !modelState().prompt().has_value() && !downloads().isWorking(); }));
        EXPECT_EQ(continued, 1);
        available = true;
        downloads().raiseRevision();
    }
    // Gives the later of the two ends its chance to run the action a second time before the count
    // is read again.
    library.settle();
    EXPECT_EQ(continued, 1);
    EXPECT_TRUE(pump([&] { return sheet() == nullptr; }));
    // The hook points at this function's local, while the model lives in the fixture and outlasts
    // the test body, so the hook is taken out before the local goes.
    modelState().availability = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Orders, ModelPromptEnds, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WatchFirst") : std::string("BatchFirst");
                         });

// Both ways out are tried in one fixture, so the second pass also shows that a stopped batch
// leaves nothing behind that would block a new one.
TEST_F(ModelViewsFixture, NotNowAndEscapeStopEveryDownloadAndDropTheAction) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Not Now");
        answerList();
        loadList();
        // Held as well, so the second batch cannot finish by itself and be mistaken for one that
        // was stopped.
        source->script("deepfilternet", test::InstallScript::waitsForRelease);
        ASSERT_TRUE(openPrompt(ModelFeature::textSearch));
        startHeldDownload();
        // Another batch, not the sheet's: it stops too.
        packs().downloadModels({test::catalogPack("deepfilternet")});
        if (escape) {
            // Sent to a button and not to the sheet: Qt hands a key press the button ignores on to
            // its parents, which is the path it takes when the button has the focus.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(sheetButton("modelPromptDownload"), &press);
        } else {
            sheetButton("modelPromptNotNow")->click();
        }
        // Read without pumping: the prompt is cleared during the click or key press itself.
        EXPECT_FALSE(modelState().prompt().has_value());
        // Nothing releases the held installs, so the work can end only because they were stopped.
        ASSERT_TRUE(pump([&] { return !downloads().isWorking() && sheet() == nullptr; }));
        library.settle();
        EXPECT_EQ(continued, 0);
    }
}

TEST_F(ModelViewsFixture, ModelsSettingsKeepsTheDownloadAndOpensTheModelsTab) {
    answerList();
    loadList();
    ASSERT_TRUE(openPrompt(ModelFeature::textSearch));
    startHeldDownload();
    // Counted before the click, so the test does not depend on how many windows were shown
    // earlier.
    const int shownBefore = library.platform->settingsWindowsShown;
    sheetButton("modelPromptSettings")->click();
    EXPECT_FALSE(modelState().prompt().has_value());
    EXPECT_EQ(library.platform->settingsWindowsShown, shownBefore + 1);
    EXPECT_EQ(area<Preferences>(model()).string(settingsTabKey), "models");
    ASSERT_TRUE(pump([&] { return sheet() == nullptr; }));
    // The sheet is gone and the batch still runs: leaving through Models Settings, unlike Not Now,
    // does not stop it.
    EXPECT_TRUE(downloads().isWorking());
    source->release();
    ASSERT_TRUE(pump([&] { return !downloads().isWorking(); }));
    // The finished download must not run the action either, because the prompt it belonged to was
    // given up.
    EXPECT_EQ(continued, 0);
}

// Each test of this fixture calls openTab() once before it ends, since the destructor goes through
// `view`. The widget is deleted in the derived destructor, so the tab is gone before the base's
// environment and library that it was made with.
struct ModelsTabFixture : ModelViewsFixture {
    ModelsSettingsView& openTab() {
        view = ModelsSettingsView::make(*environment, library.queue);
        view->widget()->resize(520, 500);
        view->widget()->show();
        return *view;
    }
    ~ModelsTabFixture() override { delete view->widget(); }
    std::string used() { return view->diskSpaceUsed()->text().toStdString(); }
    ModelsSettingsView* view = nullptr;
};

TEST_F(ModelsTabFixture, OfflineTheRowsStayAndTheFailureShowsOnceTheFetchEnds) {
    // Holding the fetch keeps the tab in its loading state long enough to check it; the hold has
    // to be in place before the tab opens.
    source->holdFetches();
    ModelsSettingsView& tab = openTab();
    ASSERT_TRUE(pump([&] { return downloads().isLoadingManifest(); }));
    EXPECT_FALSE(tab.checkForUpdates()->isEnabled());
    EXPECT_TRUE(tab.loadingIndicator()->isVisibleTo(tab.widget()));
    // While the fetch is out there is no failure to tell of yet, so only the loading indicator
    // shows.
    EXPECT_FALSE(tab.failureLine()->isVisibleTo(tab.widget()));
    // No list was given, so the released fetch ends in failure.
    source->release();
    ASSERT_TRUE(pump([&] { return !downloads().isLoadingManifest() && tab.checkForUpdates()->isEnabled(); }));
    EXPECT_FALSE(tab.loadingIndicator()->isVisibleTo(tab.widget()));
    EXPECT_TRUE(tab.failureLine()->isVisibleTo(tab.widget()));
    EXPECT_EQ(tab.failureText()->text().toStdString(),
              "The list of models could not be loaded from the website. Try again when you are online.");
    // Four rows without any list: which packs there are does not depend on the fetch. The list
    // only adds the sizes, so the buttons below read plain "Download".
    ASSERT_EQ(tab.rows().size(), 4u);
    std::vector<std::string> ids, buttons;
    for (const ModelPackRow* row : tab.rows()) {
        ids.push_back(row->pack().id);
        for (const QPushButton* button : row->buttons()) buttons.push_back(button->text().toStdString());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"clap", "deepfilternet", "birdnet", "language"}));
    EXPECT_EQ(buttons, (std::vector<std::string>{"Download", "Download", "Download", "Download"}));

    // "Check for Updates" is the retry.
    answerList();
    tab.checkForUpdates()->click();
    ASSERT_TRUE(pump([&] { return !downloads().isLoadingManifest() && !tab.failureLine()->isVisibleTo(tab.widget()); }));
    EXPECT_EQ(tab.rows()[0]->buttons().at(0)->text().toStdString(), "Download (300 MB)");
}

TEST_F(ModelsTabFixture, DiskSpaceFollowsInstallsAndRemovalsAndTheRowsFollowTheDownload) {
    answerList();
    ModelsSettingsView& tab = openTab();
    // Waits for the first measurement of the folder as well as for the list, so the later change
    // of the text is known to come from the install.
    ASSERT_TRUE(pump([&] { return used() == "0 bytes" && !downloads().isLoadingManifest(); }));
    // The same row object is used through download, install and removal: the tab updates its rows
    // and does not replace them.
    ModelPackRow* row = tab.rows()[0];
    ASSERT_EQ(row->buttons().size(), 1u);

    source->script("clap", test::InstallScript::waitsForRelease);
    row->buttons()[0]->click();
    ASSERT_TRUE(pump([&] { return row->statusKind() == ModelPackStatusKind::progress; }));
    ASSERT_EQ(row->buttons().size(), 1u);
    EXPECT_EQ(row->buttons()[0]->text().toStdString(), "Stop");
    source->release();
    // Disk use is measured apart from the batch, so the end of the batch alone is not enough: both
    // the total and the row's own figure must have arrived.
    ASSERT_TRUE(pump([&] { return !downloads().isWorking() && used() != "0 bytes" && row->diskUse() > 0; }));
    // The whole folder holds the pack and the record of installed versions.
    EXPECT_GE(tab.totalUse(), row->diskUse());
    const std::int64_t installed = tab.totalUse();
    std::vector<std::string> titles;
    for (const QPushButton* button : row->buttons()) titles.push_back(button->text().toStdString());
    EXPECT_EQ(titles, std::vector<std::string>{"Remove"});
    EXPECT_EQ(row->buttons()[0]->toolTip().toStdString(), std::string(ModelPackTexts::removeHelp));
    EXPECT_TRUE(row->statusText().starts_with("Downloaded, "));

    row->buttons()[0]->click();
    ASSERT_TRUE(row->removeQuestion());
    row->removeQuestion()->findChild<QPushButton*>(QStringLiteral("modelPackRemoveConfirm"))->click();
    // Read after the confirming click but before the next pump, so it is still the size from
    // before the removal.
    const std::int64_t packUse = row->diskUse();
    // The total must fall by at least the pack's size. With 1000 bytes in all and 900 of them the
    // pack's, anything up to 100 passes, so the test does not fix how much the record of versions
    // takes.
    ASSERT_TRUE(pump([&] { return tab.totalUse() <= installed - packUse && row->diskUse() == 0; }));
    EXPECT_EQ(used(), fileSizeText(tab.totalUse()));
    EXPECT_EQ(row->statusText(), "Not downloaded");
}

// The language model's row is the Models tab's last: a download started there
// keeps the row with its bar in view in the settings window (of fixed size),
// not only its Stop at the bottom edge, whatever the main window's size.
struct DownloadingRowInView : ModelViewsFixture, testing::WithParamInterface<QSize> {};

TEST_P(DownloadingRowInView, TheDownloadingRowAndItsBarStayInView) {
    window.resize(GetParam());
    // As this build has it: two packs are not offered and say how to add them.
    modelState().offered = [](const ModelPack& pack) { return pack.id == "clap" || pack.id == "language"; };
    // Unlike answerList(), this list has an entry for the language pack, whose download the test
    // starts.
    source->answer(test::listOf({test::entryFor("clap", 300'000'000), test::entryFor("deepfilternet", 300'000'000),
                                 test::entryFor("birdnet", 300'000'000), test::entryFor("language", 3'000'000'000)}));
    SettingsWindow settings(*environment, library.queue, SettingsTabFactories::standard(*environment, library.queue),
                            SettingsTab::models);
    settings.window()->show();
    ModelsSettingsView* tab = ModelsSettingsView::of(settings.tabs()->currentWidget());
    ASSERT_TRUE(tab);
    ASSERT_TRUE(pump([&] { return !downloads().isLoadingManifest(); }));
    // The last row is the hardest to keep in view; the id check below guards against a change in
    // the order of packs.
    ModelPackRow* row = tab->rows().back();
    ASSERT_EQ(row->pack().id, "language");
    ASSERT_EQ(row->buttons().size(), 1u);

    auto* scroll = tab->widget()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // The rows are taller than the page: the last one starts below its fold.
    ASSERT_GT(row->mapTo(scroll->viewport(), QPoint(0, row->height())).y(), scroll->viewport()->height());
    // The held install keeps the row in its progress state while its place on the page is checked.
    source->script("language", test::InstallScript::waitsForRelease);
    row->buttons()[0]->click();
    // Both the row and its bar lie inside the visible part of the page.
    const auto inView = [&](QWidget* widget) {
        // The viewport's rect starts at (0, 0), and the widget's corner is mapped into it, so a
        // row scrolled off above has a negative y. The whole widget must fit: in a view 400 high,
        // a bar 30 high at y 380 ends below the edge and fails.
        const QRect shown = scroll->viewport()->rect();
        const QRect at(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
        return widget->isVisibleTo(settings.window()) && shown.contains(at);
    };
    // The row grows when its bar appears and the page scrolls afterwards, so the position is
    // polled and not read once.
    EXPECT_TRUE(pump([&] {
        return row->statusKind() == ModelPackStatusKind::progress && inView(row->progressBar()) && inView(row);
    })) << "bar at " << row->progressBar()->mapTo(scroll->viewport(), QPoint(0, 0)).y() << " of a view "
        << scroll->viewport()->height() << " high";
    // The batch is finished before the local settings window is destroyed at the end of the body.
    source->release();
    ASSERT_TRUE(pump([&] { return !downloads().isWorking(); }));
}

INSTANTIATE_TEST_SUITE_P(MainWindowSizes, DownloadingRowInView,
                         testing::Values(QSize(StudioApp::defaultWidth, StudioApp::defaultHeight), QSize(1400, 900)),
                         [](const testing::TestParamInfo<QSize>& size) {
                             // Test names allow only letters, digits and underscores, so the size
                             // is joined by an "x", as in "1400x900".
                             return std::to_string(size.param.width()) + "x" + std::to_string(size.param.height());
                         });

TEST(ModelPackTexts, RemoveAsksWithThePacksSize) {
    const ModelPack language = *ModelCatalog::pack("language");
    // 3'430'000'000 bytes divided by 1'000'000'000 give 3.43 GB.
    EXPECT_EQ(ModelPackTexts::removeQuestion(language, 3'430'000'000),
              "Remove the language model? 3.43 GB of downloaded files are deleted.");
    // With a size of 0 the second sentence is left out, so the question does not speak of 0 bytes
    // deleted.
    EXPECT_EQ(ModelPackTexts::removeQuestion(language, 0), "Remove the language model?");
}

TEST_F(ModelsTabFixture, RemoveAsksFirstAndDeletesWhileTheWindowKeepsRunning) {
    answerList();
    ModelsSettingsView& tab = openTab();
    ASSERT_TRUE(pump([&] { return !downloads().isLoadingManifest(); }));
    ModelPackRow* row = tab.rows()[0];
    // No script is set, so this install runs through to its end and leaves real files to remove.
    row->buttons()[0]->click();
    ASSERT_TRUE(pump([&] { return !downloads().isWorking() && row->diskUse() > 0; }));
    ASSERT_EQ(row->buttons().size(), 1u);

    // Remove asks, naming the pack and what it takes; nothing is deleted yet.
    row->buttons()[0]->click();
    QMessageBox* question = row->removeQuestion();
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->text().toStdString(), ModelPackTexts::removeQuestion(row->pack(), row->diskUse()));
    EXPECT_TRUE(question->text().startsWith(QStringLiteral("Remove the listening model? ")));
    EXPECT_EQ(question->informativeText().toStdString(), std::string(ModelPackTexts::removeDetail));
    EXPECT_FALSE(packs().isRemoving());
    // Cancel, the default, keeps the pack.
    question->defaultButton()->click();
    ASSERT_TRUE(pump([&] { return !row->removeQuestion(); }));
    EXPECT_EQ(toString(modelState().stateOf(row->pack())), "downloaded");

    // Confirmed, the files go on another thread while the window's loop runs
    // on: the program's hang detector, watching the window's queue, answers
    // every ping for longer than it waits before it writes a hang report (what
    // the next start shows as "stopped responding"), and writes none.
    test::TempDir incoming{"modelremovehang"};
    // Declared before the watchdog that uses it, so it is destroyed after it.
    PingCountingQueue watched(library.queue);
    // Held in an optional so that the test can end the watchdog itself, before it looks into the
    // report folder.
    std::optional<HangWatchdog> watchdog(std::in_place, watched, incoming.path());
    // The removal stops halfway until release(), which gives the pings below time to run while it
    // is still under way.
    source->holdRemovals();
    row->buttons()[0]->click();
    ASSERT_TRUE(row->removeQuestion());
    row->removeQuestion()->findChild<QPushButton*>(QStringLiteral("modelPackRemoveConfirm"))->click();
    ASSERT_TRUE(pump([&] { return source->isHolding() && row->statusText() == ModelPackTexts::removing; }));
    EXPECT_TRUE(row->buttons().empty());
    const int before = watched.ran();
    // The threshold in steps of 500 ms, plus two for the rounding down and a margin. A threshold
    // of 2 seconds would give 4 + 2 = 6 pieces of work to wait for.
    const auto pings = 2 + static_cast<int>(HangWatchdog::standardThreshold / std::chrono::milliseconds(500));
    bool timed = false;
    // The pings show that the queue is served; this timer shows that Qt's own event loop turns as
    // well.
    QTimer::singleShot(0, &window, [&] { timed = true; });
    ASSERT_TRUE(pump([&] { return watched.ran() >= before + pings && timed; }));
    // Still held, so all those pings were answered during the removal and not after it. The pack
    // also counts as downloaded until its files are gone.
    EXPECT_TRUE(source->isHolding());
    EXPECT_EQ(toString(modelState().stateOf(row->pack())), "downloaded");
    source->release();
    // The disk use is measured again on its own job, after the removal ends.
    ASSERT_TRUE(pump([&] {
        return !packs().isRemoving() && row->statusText() == "Not downloaded" && row->diskUse() == 0;
    })) << "disk use " << row->diskUse();
    EXPECT_EQ(watchdog->hangs(), 0);
    // Ends the watchdog before the folder is checked, so it cannot write a report after the check.
    watchdog.reset();
    EXPECT_TRUE(std::filesystem::is_empty(incoming.path()));
}

// A downloaded listening model that does not load (a damaged config.json):
// its row names the file and the field in red and still offers Remove; the
// other rows say nothing of it, and a model that loads clears the line.
TEST_F(ModelsTabFixture, AListeningModelThatDidNotLoadNamesTheDamagedFileOnItsRow) {
    answerList();
    ModelsSettingsView& tab = openTab();
    ASSERT_TRUE(pump([&] { return !downloads().isLoadingManifest(); }));
    ModelPackRow* row = tab.rows()[0];
    row->buttons()[0]->click();
    ASSERT_TRUE(pump([&] { return !downloads().isWorking() && row->statusText().starts_with("Downloaded, "); }));

    const std::string cause = "config.json: audio_config.num_attention_heads[0] is 0, not 1 to 1024";
    // The load fails inside the maker function, as it would on a real damaged file; the factory
    // turns the exception into a state that the embedding mode can carry to the row.
    const auto damaged = EmbedderFactory::make(
            [&cause]() -> std::shared_ptr<const EmbeddingProvider> { throw ModelLoadError::failed(cause); });
    modelState().setEmbeddingMode(EmbeddingMode::resolve(damaged, std::nullopt, 0));
    ASSERT_TRUE(pump([&] { return row->statusKind() == ModelPackStatusKind::failure; }));
    // Only the beginning is compared, which leaves the advice that follows the cause free to
    // change.
    EXPECT_TRUE(row->statusText().starts_with("The listening model could not be loaded: " + cause + ". "))
            << row->statusText();
    ASSERT_EQ(row->buttons().size(), 1u);
    EXPECT_EQ(row->buttons()[0]->text().toStdString(), "Remove");
    // Starts at 1 because row 0 is the listening model's own.
    for (std::size_t i = 1; i < tab.rows().size(); ++i)
        EXPECT_NE(tab.rows()[i]->statusKind(), ModelPackStatusKind::failure) << tab.rows()[i]->pack().id;

    // Not downloaded is not damaged: the built-in features without a problem.
    const auto missing = EmbedderFactory::make(
            []() -> std::shared_ptr<const EmbeddingProvider> { throw ModelLoadError::notFound("CLAPAudio"); });
    // Same call, different error: notFound has to bring the row back to its normal text, which
    // also shows that the red line is cleared when the mode changes.
    modelState().setEmbeddingMode(EmbeddingMode::resolve(missing, std::nullopt, 0));
    ASSERT_TRUE(pump([&] { return row->statusKind() == ModelPackStatusKind::text; }));
    EXPECT_TRUE(row->statusText().starts_with("Downloaded, ")) << row->statusText();

    // The same damage where the library keeps the vectors the model made before.
    modelState().setEmbeddingMode(EmbeddingMode::resolve(damaged, std::string("laion-clap-htsat-v2+1"), 5));
    // Makes sure that this input really takes the branch for earlier results; otherwise the check
    // below would only repeat the first case.
    ASSERT_TRUE(std::holds_alternative<EmbeddingMode::EarlierResults>(modelState().embeddingMode()->value()));
    ASSERT_TRUE(pump([&] { return row->statusKind() == ModelPackStatusKind::failure; }));
    EXPECT_NE(row->statusText().find(cause), std::string::npos) << row->statusText();
}

// A quit or a lost connection in the middle of a download leaves its part
// files: the rows and the sheet say how much is kept, and the button resumes.
TEST_F(ModelsTabFixture, PartFilesLeftByAnEarlierDownloadAreSaidAndResumed) {
    const auto kept = models.path() / "Models" / "Downloads";
    // Two parts of one pack are added up: 600'000 + 400'000 bytes are 1 MB kept, and 300 MB less 1
    // MB leaves the 299 MB on the button.
    test::writeFile(kept / "clap-0123456789ab.part", std::string(600'000, 'a'));
    test::writeFile(kept / "clap-ba9876543210.part", std::string(400'000, 'b'));
    test::writeFile(kept / "deepfilternet-0123456789ab.part", std::string(2'000'000, 'c'));
    // Neither a link nor a name of another form counts.
    test::writeFile(models.path() / "elsewhere.bin", std::string(5'000'000, 'd'));
    // The link's name has the right form, so only its being a link can keep it out. Were its 5 MB
    // target counted, the row would say 6 MB.
    std::filesystem::create_symlink(models.path() / "elsewhere.bin", kept / "clap-aaaaaaaaaaaa.part");
    test::writeFile(kept / "clap-notadigest.part", std::string(5'000'000, 'e'));
    answerList();
    ModelsSettingsView& tab = openTab();
    const auto button = [](const ModelPackRow* row) { return row->buttons().at(0)->text().toStdString(); };
    // The part files are measured apart from the list, so the wait is for a row to show them. The
    // third row has none and shows what an untouched pack looks like beside them.
    ASSERT_TRUE(pump([&] { return !downloads().isLoadingManifest() && tab.rows()[1]->statusText() != "Not downloaded"; }));
    EXPECT_EQ(tab.rows()[0]->statusText(), "Partly downloaded, 1 MB of 300 MB kept to resume");
    EXPECT_EQ(button(tab.rows()[0]), "Resume Download (299 MB left)");
    EXPECT_EQ(tab.rows()[1]->statusText(), "Partly downloaded, 2 MB of 300 MB kept to resume");
    EXPECT_EQ(button(tab.rows()[2]), "Download (300 MB)");
    EXPECT_EQ(tab.rows()[2]->statusText(), "Not downloaded");

    // The download sheet's row of the same pack says the same.
    openPrompt(ModelFeature::listening);
    // The sheet's rows are looked up afresh in each round, and the first text may still be the one
    // from before the measurement.
    ASSERT_TRUE(pump([&] {
        const auto rows = sheetRows();
        return !rows.empty() && rows[0]->statusText() != "Not downloaded";
    }));
    EXPECT_EQ(sheetRows()[0]->statusText(), "Partly downloaded, 1 MB of 300 MB kept to resume");
}

TEST(BusyIndicator, StandsStillInSnapshotRuns) {
    // A QApplication has to exist before the first widget is made.
    test::offscreenApplication();
    for (const bool snapshot : {false, true}) {
        std::unique_ptr<test::ScopedEnv> env;
        // Set before the indicator is built and held by a pointer, so that only the second pass
        // has the variable and it lasts until the end of that pass.
        if (snapshot) env = std::make_unique<test::ScopedEnv>("TESSMERE_SNAPSHOT", "");
        QWidget host;
        // Owned by `host` through Qt's parent link, so it is not deleted here.
        auto* indicator = new BusyIndicator(12, &host);
        host.show();
        QApplication::processEvents();
        EXPECT_EQ(indicator->isTurning(), !snapshot) << snapshot;
        indicator->hide();
        // Hiding has to stop the turning at once; no events are processed between the two lines.
        EXPECT_FALSE(indicator->isTurning());
    }
}

}  // namespace
}  // namespace velk
