// The Advanced settings tab on the offscreen platform: its four sections in
// order, the label-sharing section following the coordinator, the training
// export's button, hint and result line, and the listening models' rows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Models/ModelPackSource.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/TrainingExport/TrainingExportCoordinator.hpp"
#include "VelkStudio/Views/Settings/AdvancedSettingsView.hpp"
#include "VelkStudio/Views/Settings/ContributionSettingsSection.hpp"

namespace velk {
namespace {

using Phase = IndexingSchedule::Phase;
constexpr const char* currentModel = "clap-test-1";

// A model-pack source that never reaches a server: every list fetch fails.
class OfflinePackSource final : public ModelPackSource {
public:
    // The tests pass a folder inside the library's own data folder, and store() hands that same
    // folder out on each call.
    explicit OfflinePackSource(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ModelManifest fetchManifest(const CancelToken*) override {
        // Counted before the throw, so an attempt that fails is still seen. The last test waits
        // for this number to reach 1.
        ++fetches;
        throw TransportFailure("offline");
    }
    // Does nothing, because a manifest is never returned and so there is no entry to install.
    void install(const ModelPack&, const ModelManifest::Entry&, const Progress&, const CancelToken*) override {}
    ModelStore store() override { return ModelStore{folder_, std::nullopt}; }
    // Atomic so the test can read it while it pumps the queue, whichever thread the fetch runs on.
    std::atomic<int> fetches{0};

private:
    std::filesystem::path folder_;
};

// Opens a real library model and builds the Advanced page on it without a window. Member order
// matters: the guard folder and the environment variable that points to it come first, so they are
// in place before the library exists and are removed after it is gone.
struct AdvancedTab : testing::Test {
    test::TempDir guardFolder{"guard"};
    test::ScopedEnv guard{"TESSMERE_LAUNCH_GUARD_DIR", guardFolder.path().c_str()};
    test::ModelLibrary library;
    std::shared_ptr<OfflinePackSource> packs;
    std::unique_ptr<QWidget> page;
    AdvancedSettingsView* view = nullptr;
    AppModel* model = nullptr;

    // A build with a label service unless told otherwise (empty: none).
    explicit AdvancedTab(std::string endpoint = "https://labels.example.org/v1/contributions") {
        test::offscreenApplication();
        // The endpoint, the pack source and the file have to be set before open(), which builds
        // the model from them.
        library.contributionEndpoint = endpoint;
        packs = std::make_shared<OfflinePackSource>(library.data / "models");
        library.modelPacks = packs;
        library.addFiles({"a.wav"});
        model = &library.open();
        // Replaces the version lookup with a fixed answer, so the export test can decide whether
        // the library counts as analyzed by writing this same string, or another one, into the
        // store's meta.
        area<SearchCoordinator>(*model).searchWork().clapVersion = [] { return std::string(currentModel); };
        page.reset(AdvancedSettingsView::make(AppEnvironment::of(*model), library.queue)->widget());
        view = AdvancedSettingsView::of(page.get());
        settle();
    }
    ~AdvancedTab() override {
        // The page goes first, while the model it was built on still exists; settling afterwards
        // lets work it had started come to an end before the library is destroyed.
        page.reset();
        library.settle();
    }
    // Runs library work, Qt events and the main queue in turn. One round is not enough when a step
    // posts work for an earlier one, such as a queued callback that starts a recount whose result
    // must then redraw the page, so the round is repeated three times.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            library.settle();
            QApplication::processEvents();
            library.queue.runPending();
        }
    }
    // Asks whether the widget would be visible if the page were. Plain isVisible() would be false
    // throughout, since most tests here never show the page.
    bool shown(QWidget* widget) const { return widget->isVisibleTo(page.get()); }
    LabelSharingCoordinator& sharing() { return area<LabelSharingCoordinator>(*model); }
    TrainingExportCoordinator& trainingExport() { return area<TrainingExportCoordinator>(*model); }
    // Goes through modifySchedule, so the page learns of the phase as it would from real indexing,
    // and settles so that callers can check the widgets on the next line.
    void setPhase(Phase phase) {
        area<IndexingState>(*model).modifySchedule([phase](IndexingSchedule& schedule) { schedule.phase = phase; });
        settle();
    }
    // Writes rows straight into the store, each analyzed and labelled 'Kick' by hand. With a count
    // of 3 the names are zq0, zq1 and zq2, and the first embedding value differs from row to row.
    // No state is told of the change: a caller that needs the new count must cause a recount. A
    // second call in one test would repeat the same paths.
    void addLabelledSamples(int count) {
        auto& db = area<AppServices>(*model).store->writeConnection();
        for (int i = 0; i < count; ++i)
            db.run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, status, model_version, embedding, "
                   "category_manual, duration) VALUES(?, ?, ?, 'wav', 1, 0, 'ok', ?, ?, 'Kick', 1)",
                   {library.rootID, "batch/zq" + std::to_string(i) + ".wav", "zq" + std::to_string(i),
                    ClapEmbedder::versionTag(), VectorCodec::encodeFloat16(std::vector<float>{float(i), 1, 2, 3})});
    }
    // A marker left by a launch that crashed while loading `name`.
    void crashedWhileLoading(const std::string& name) {
        // One source for every marker: writing it again would mark the earlier ones changed.
        const auto source = guardFolder / "source.bin";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its modification time is read below.
        if (!std::filesystem::exists(source)) std::ofstream(source) << "x";
        // The marker is named after the model, as in "CLAPAudio.loading", and records the source's
        // present modification time. The source must exist by now, because the optional time is
        // dereferenced without a check.
        std::ofstream(guardFolder / (name + ".loading"))
                << nlohmann::json{{"session", "00000000-0000-4000-8000-000000000000"},
                                  {"source", source.string()},
                                  {"sourceModified", *ModelLaunchGuard::modified(source)}}
                           .dump();
    }
    // Reads the text colour from the palette, so it sees colours that the view sets there.
    static QColor colourOf(QLabel* label) { return label->palette().color(QPalette::WindowText); }
};

// The boxes are read as direct children of the scrolled widget, which leaves out nested ones, and
// hidden boxes are skipped, so the list is what a user would see from top to bottom.
TEST_F(AdvancedTab, FourSectionsInOrderAndEveryShowingRecounts) {
    std::vector<std::string> titles;
    for (auto* box : view->scrollArea()->widget()->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
        if (shown(box)) titles.push_back(box->title().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Help improve the models", "Listening models", "Search suggestions",
                                                "Training data for your own models"}));
    EXPECT_EQ(view->suggestionsNote()->text().toStdString(),
              "The language model is not downloaded, so descriptions are searched as typed.");
    EXPECT_TRUE(view->contribution().explanation()->text().endsWith(
            "No audio, file names, folders, or identifiers leave this computer."));
    // These lines can carry text from results and file names. As plain text, a "<" in them is
    // shown as typed and not taken for markup.
    for (QLabel* label : {view->contribution().hint(), view->contribution().result(), view->exportHint(),
                          view->exportResult(), view->skippedLine()})
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // Taken after the constructor has settled, so recounts made while building the page are
    // already in it. Two showings must then add exactly two: from 1, say, to 3. The hide in
    // between is needed, because showing a visible widget sends no new show event.
    const int before = sharing().eligibilityRefreshes();
    page->show();
    settle();
    page->hide();
    page->show();
    settle();
    EXPECT_EQ(sharing().eligibilityRefreshes(), before + 2);
}

// Walks one section through its states in order: off, on and counted, running, failed, succeeded,
// and without a store. Each step starts from what the one before left behind.
TEST_F(AdvancedTab, TheSharingSectionFollowsTheToggleTheRecountAndTheShare) {
    ContributionSettingsSection& section = view->contribution();
    addLabelledSamples(3);
    EXPECT_FALSE(section.toggle()->isChecked()) << "off on a fresh install";
    // Three labelled samples are there, yet sharing is off, so the button stays disabled.
    EXPECT_FALSE(section.shareButton()->isEnabled());

    // The click switches the coordinator at once, but the button waits for the recount, which is
    // why only the second check comes after settle().
    section.toggle()->click();
    EXPECT_TRUE(sharing().contributionEnabled());
    settle();
    EXPECT_TRUE(section.shareButton()->isEnabled()) << "once the recount has arrived";

    // Sets the running flag by hand, with no share behind it, to see the indicator take the place
    // of the hint.
    sharing().setContributionRunning(true);
    settle();
    EXPECT_FALSE(section.shareButton()->isEnabled());
    EXPECT_TRUE(shown(section.indicator()));
    EXPECT_FALSE(shown(section.hint()));
    // Cleared before any result is set, so the result line is checked in the idle state.
    sharing().setContributionRunning(false);

    sharing().setContributionResult(ContributionResult{"The sharing server could not be reached.", true});
    settle();
    ASSERT_TRUE(shown(section.result()));
    // Kept to show that the success line below goes back to another colour and does not stay in
    // the one for failures.
    const QColor red = colourOf(section.result());
    sharing().setContributionResult(ContributionResult{"Shared 3 samples. Thank you.", false});
    settle();
    EXPECT_EQ(section.result()->text().toStdString(), "Shared 3 samples. Thank you.");
    EXPECT_NE(colourOf(section.result()), red);
    EXPECT_EQ(red, QColor(0xd7, 0x26, 0x1e));

    // Drops the store while the page is open. The next recount finds no library, and the hint has
    // to give that as the reason for the disabled button.
    area<AppServices>(*model).store.reset();
    sharing().refreshContributionEligibility();
    settle();
    EXPECT_EQ(section.hint()->text().toStdString(), "The library is not open.");
    EXPECT_TRUE(shown(section.hint()));
    EXPECT_FALSE(section.shareButton()->isEnabled());
}

// The endpoint is read when the base constructor opens the library, so it cannot be changed inside
// a test. A separate fixture passes it up, and has the default constructor that TEST_F needs.
struct AdvancedTabWithoutSharing : AdvancedTab {
    AdvancedTabWithoutSharing() : AdvancedTab(std::string()) {}
};

// A build with no label service offers no switch and no share, and says so.
TEST_F(AdvancedTabWithoutSharing, TheSharingSectionSaysSharingIsNotSetUp) {
    ContributionSettingsSection& section = view->contribution();
    // With samples ready to share, a missing button can be put down to the missing service and not
    // to an empty count.
    addLabelledSamples(3);
    sharing().refreshContributionEligibility();
    settle();
    EXPECT_FALSE(shown(section.toggle()));
    EXPECT_FALSE(shown(section.shareButton()));
    EXPECT_FALSE(shown(section.hint()));
    EXPECT_TRUE(shown(section.explanation()));
    EXPECT_EQ(section.explanation()->text().toStdString(),
              "Sharing labels is not set up in this build: there is no server to send them to, so nothing is ever "
              "sent.");
    EXPECT_FALSE(sharing().canShareLabels());
    // Calls the coordinator directly, past the hidden button. It must refuse by itself: no run
    // started and no result left, not even a failure.
    sharing().shareLabels();
    settle();
    EXPECT_FALSE(sharing().contributionRunning());
    EXPECT_FALSE(sharing().contributionResult().has_value()) << "nothing was tried";
}

// Checks the button first against a table of library states, then the lines below it while an
// export runs, after it succeeds, after it fails, and once the store is gone.
TEST_F(AdvancedTab, TheExportButtonHintAndResultLine) {
    const std::string indexing = "Available once indexing finishes.";
    const std::string analysis = "Available once the library is analyzed with the current listening model.";
    // An empty hint means that the hint line must be hidden, not merely blank.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool enabled;
        std::optional<std::string> hint;
    };
    // Writes the version that the library was analyzed with; the button compares it with the one
    // the fixture reports as current.
    auto analyzedWith = [&](const std::string& version) {
        area<AppServices>(*model).store->setMeta("model_version", version);
    };
    // The rows build on each other and must stay in this order. The second leaves the current
    // version in the meta, so in the rows after it the phase alone decides: indexing and layout
    // block the export, while listening does not.
    const std::vector<Case> cases = {
        {"another model's vectors", [&] { analyzedWith("clap-old"); }, false, analysis},
        {"current vectors", [&] { analyzedWith(currentModel); }, true, std::nullopt},
        {"indexing", [&] { setPhase(Phase::indexing); }, false, indexing},
        {"layout", [&] { setPhase(Phase::layout); }, false, indexing},
        {"listening for species", [&] { setPhase(Phase::listening); }, true, std::nullopt},
    };
    for (const Case& c : cases) {
        c.arrange();
        // The hint reads the store's meta, which nothing observes: a showing redraws.
        trainingExport().setTrainingExportResult(std::nullopt);
        settle();
        EXPECT_EQ(view->exportButton()->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(shown(view->exportHint()), c.hint.has_value()) << c.name;
        if (c.hint) {
            EXPECT_EQ(view->exportHint()->text().toStdString(), *c.hint) << c.name;
        }
    }

    // A result is set while an export is running. It must stay hidden until the run ends, so that
    // an old outcome is not read as the present one.
    trainingExport().setTrainingExportRunning(true);
    trainingExport().setTrainingExportResult(TrainingExportResult{"old", std::nullopt, false});
    settle();
    EXPECT_TRUE(shown(view->exportIndicator()));
    EXPECT_FALSE(shown(view->exportHint()));
    EXPECT_FALSE(shown(view->exportResult()));
    trainingExport().setTrainingExportRunning(false);

    // The path contains a space and must reach the platform unchanged. It is only recorded there,
    // so no file manager opens.
    const std::string folder = (library.data / "Chosen" / "Tessmere Export").string();
    trainingExport().setTrainingExportResult(TrainingExportResult{"Exported 3 samples.", folder, false});
    settle();
    ASSERT_TRUE(shown(view->showInFileManager()));
    // The colour of a success, kept to compare with the failure below.
    const QColor grey = colourOf(view->exportResult());
    view->showInFileManager()->click();
    ASSERT_EQ(library.platform->shownFiles.size(), 1u);
    EXPECT_EQ(library.platform->shownFiles[0], std::vector<std::filesystem::path>{folder});

    // A failure carries no folder, so the text stays visible while the button that would open the
    // folder goes away.
    trainingExport().setTrainingExportResult(TrainingExportResult{"Export failed: no room.", std::nullopt, true});
    settle();
    EXPECT_TRUE(shown(view->exportResult()));
    EXPECT_FALSE(shown(view->showInFileManager()));
    EXPECT_NE(colourOf(view->exportResult()), grey);

    area<AppServices>(*model).store.reset();
    trainingExport().setTrainingExportResult(std::nullopt);
    settle();
    EXPECT_FALSE(view->exportButton()->isEnabled());
    EXPECT_EQ(view->exportHint()->text().toStdString(), "The library is not open.");
}

// Covers the models that are skipped after a crash, the button that tries them again, and the
// offer to download the listening model.
TEST_F(AdvancedTab, SkippedModelsTryingAgainAndTheListeningModelOffer) {
    EXPECT_EQ(view->inUse()->text().toStdString(), "Not loaded yet");
    EXPECT_FALSE(shown(view->skippedLine()));
    EXPECT_FALSE(view->tryAgain()->isEnabled()) << "nothing skipped, no fallback";

    // BirdNET is written first, yet the line expected below names CLAP audio first: the text does
    // not follow the order of writing.
    crashedWhileLoading("BirdNET3");
    crashedWhileLoading("CLAPAudio");
    // Stands in for a showing of the page, on which the new markers are noticed.
    view->appeared();
    settle();
    ASSERT_TRUE(shown(view->skippedLine()));
    EXPECT_EQ(view->skippedLine()->text().toStdString(),
              "Skipped because Tessmere closed unexpectedly while loading them: CLAP audio and BirdNET species.");
    EXPECT_EQ(colourOf(view->skippedLine()), QColor(0xe0, 0x7b, 0x00));
    EXPECT_TRUE(view->tryAgain()->isEnabled());
    // Listening leaves the export available but blocks trying again, so the two buttons must not
    // share one busy check.
    setPhase(Phase::listening);
    EXPECT_FALSE(view->tryAgain()->isEnabled()) << "busy in any phase";
    setPhase(Phase::idle);

    auto& models = area<ModelState>(*model);
    // Availability is a replaceable function, and swapping it notifies nobody. The setSkipped call
    // after it is what brings the page up to date.
    models.availability = [](ModelFeature) { return true; };
    models.setSkipped({});  // redraws
    settle();
    EXPECT_FALSE(shown(view->downloadListening()));
    // Now the listening model alone is missing, which is when the download is offered.
    models.availability = [](ModelFeature feature) { return feature != ModelFeature::listening; };
    models.setSkipped({"CLAPAudio"});
    settle();
    ASSERT_TRUE(shown(view->downloadListening()));
    // The click sets the prompt at once, while the model list is fetched later. The offline source
    // makes that fetch fail, so what is checked is that it was tried.
    view->downloadListening()->click();
    ASSERT_TRUE(models.prompt().has_value());
    EXPECT_EQ(models.prompt()->feature, ModelFeature::listening);
    EXPECT_TRUE(test::pumpUntil(library.queue, [&] { return packs->fetches.load() == 1; })) << "the list is loaded";
}

}  // namespace
}  // namespace velk
