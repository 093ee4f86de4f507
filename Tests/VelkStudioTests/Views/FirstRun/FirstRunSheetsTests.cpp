// The welcome sheet, the tour card and the label-sharing prompt in their
// dialogs on the offscreen platform, over a model on the manual queue.
#include <gtest/gtest.h>

#include <QProgressBar>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "FirstRunViewFixture.hpp"
#include "TestSupport/LoopbackServer.hpp"
#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Features/App/Support/ServiceSettings.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Folders/DemoContent.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Views/FirstRun/TourCard.hpp"

namespace velk {
namespace {

// ---- Welcome ------------------------------------------------------------------------------------

struct WelcomeSheetTest : testing::Test, test::FirstRunViewFixture {
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the sheet's
    // children without first checking that the sheet is there. The demo content is handed over
    // before open(), because opening is what brings the welcome up.
    void SetUp() override {
        library.demo = std::make_shared<DemoContent>();
        open();  // no folder yet: the welcome opens by itself
        ASSERT_TRUE(pump([&] { return inSheet("welcomeSheet") != nullptr; }));
    }
    FirstRunCoordinator& firstRun() { return area<FirstRunCoordinator>(model()); }
    RecordingAppPlatform& platform() { return *library.platform; }
};

TEST_F(WelcomeSheetTest, ShowsTheGreetingTheDemoCountAndTheThreeWaysOut) {
    const auto shown = presented();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "Find the sound you hear in your head");
    // The texts are compared as a whole list, in order, so an added, missing or moved line of text
    // fails here just as a changed word does.
    EXPECT_EQ(shown->texts, (std::vector<std::string>{std::string(Welcome::message),
                                                      "No library yet? Try the 100 demo sounds."}));
    EXPECT_EQ(shown->buttons, (std::vector<std::string>{"Not Now", "Try the Demo Sounds…", "Choose Folder…"}));
    EXPECT_EQ(inSheet<QPushButton>("welcomeTryDemo")->toolTip().toStdString(), Welcome::removalHelp);
    // The default button is the one Return presses. The Return case of the next test relies on
    // this to reach the folder panel.
    EXPECT_TRUE(inSheet<QPushButton>("welcomeChooseFolder")->isDefault());
    // A test program is not the installed application.
    EXPECT_EQ(inSheet("welcomeIcon")->property("symbol").toString().toStdString(), "waveform.circle");
    EXPECT_EQ(inSheet("welcomeSheet")->width(), 520);
}

TEST_F(WelcomeSheetTest, EachWayOutClosesFirstAndActsOnlyOnceTheSheetHasGone) {
    struct Case {
        const char* name;
        std::function<void(WelcomeSheetTest&)> act;
        // An empty value means that no panel may open at all after this way out.
        std::optional<std::string> panel;  // the prompt of the folder panel that follows
    };
    const Case cases[] = {
        {"Escape", [](WelcomeSheetTest& t) { t.press(Qt::Key_Escape); }, std::nullopt},
        {"Not Now", [](WelcomeSheetTest& t) { t.inSheet<QPushButton>("welcomeNotNow")->click(); }, std::nullopt},
        {"Return", [](WelcomeSheetTest& t) { t.press(Qt::Key_Return); }, "Index Folder"},
        // The demo sounds that came with the program are copied, not downloaded.
        {"Try the Demo Sounds", [](WelcomeSheetTest& t) { t.inSheet<QPushButton>("welcomeTryDemo")->click(); },
         ServiceSettings::build().downloadsDemo() ? "Download and Copy Here" : "Copy Here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On the first pass the sheet from SetUp is still open, and this changes nothing. Each
        // later pass needs it, because the pass before has closed the sheet.
        firstRun().setShowWelcome(true);
        ASSERT_TRUE(pump([&] { return inSheet("welcomeSheet") != nullptr; }));
        // Panels recorded by earlier passes are dropped, so the count of one below belongs to this
        // case alone.
        platform().panels.clear();
        c.act(*this);
        // The choice is recorded; nothing opens over the sheet.
        EXPECT_FALSE(firstRun().showWelcome());
        // Checked before the queue is pumped again, so this sees only what the key or click did
        // directly. The panel has to come from a later turn, once the dialog has gone.
        EXPECT_TRUE(platform().panels.empty());
        bool panelOverSheet = false;
        // The condition runs on every turn of the pump, so it also serves as a watcher: the flag
        // is set if a panel is ever recorded while the dialog still exists, and it stays set. The
        // wait ends only when both the dialog is gone and the onboarding state says Closed, since
        // either may come first.
        ASSERT_TRUE(pump([&] {
            if (!platform().panels.empty() && sheet()) panelOverSheet = true;
            return sheet() == nullptr && std::holds_alternative<Onboarding::Closed>(firstRun().onboarding().welcome);
        }));
        EXPECT_FALSE(panelOverSheet);
        if (c.panel) {
            ASSERT_EQ(platform().panels.size(), 1u);
            EXPECT_EQ(platform().panels[0].prompt, *c.panel);
        } else {
            EXPECT_TRUE(platform().panels.empty());
        }
    }
    EXPECT_TRUE(area<AppServices>(model()).store->rootFolders().roots().empty()) << "cancelled panels add nothing";
}

TEST_F(WelcomeSheetTest, TryTheDemoIsDimmedWhileTheDemoIsFetchedCheckedOrCopied) {
    auto* tryDemo = inSheet<QPushButton>("welcomeTryDemo");
    ASSERT_TRUE(tryDemo->isEnabled());
    // The test walks its own copy of the onboarding state through the demo's stages and publishes
    // it after each one. No download, check or copy has to run for the button to react.
    Onboarding onboarding = firstRun().onboarding();
    // The token from the start of the download is passed to each later stage. Dereferencing the
    // result requires that a download may begin, which is so in a freshly opened model.
    const auto token = *onboarding.beginDemoDownload();
    // Applies one change to the copy, publishes it, and waits for the button to reach the expected
    // state. The first call changes nothing, because beginDemoDownload() has already moved the
    // copy to its first stage.
    const auto step = [&](const std::function<void(Onboarding&)>& change, bool enabled) {
        change(onboarding);
        firstRun().setOnboarding(onboarding);
        EXPECT_TRUE(pump([&] { return tryDemo->isEnabled() == enabled; })) << enabled;
    };
    step([](Onboarding&) {}, false);                                                   // downloading
    step([&](Onboarding& o) { o.demoDownloaded(token); }, false);                      // verifying
    step([&](Onboarding& o) { o.demoChecked(token); }, false);                         // copying
    step([&](Onboarding& o) { o.demoCopied(token, library.data.path()); }, true);      // awaiting indexing
    EXPECT_TRUE(inSheet("welcomeSheet")) << "the sheet stays through it all";
}

// ---- Tour card ----------------------------------------------------------------------------------

struct TourCardTest : testing::Test, test::FirstRunViewFixture {
    QWidget* card = nullptr;
    // The card comes straight from the view factory, not from the root dialogs. That is why these
    // tests read it through TourCard::parts() and not through inSheet() or presented().
    void SetUp() override {
        library.addFiles({"Kick.wav"});
        open();
        card = ViewFactory::make(ViewKinds::tourCard, *environment, library.queue, &window);
    }
    FirstRunCoordinator& firstRun() { return area<FirstRunCoordinator>(model()); }
    LibraryState& libraryState() { return area<LibraryState>(model()); }
    // Puts the tour on a hint directly, without going through Next, and waits until the card has
    // caught up. The index counts from zero and the card's name from one, so tourAt(1) waits for
    // "Tour, 2 of 3".
    void tourAt(std::size_t index) {
        Onboarding onboarding = firstRun().onboarding();
        onboarding.tour = GuidedTour{index};
        firstRun().setOnboarding(onboarding);
        ASSERT_TRUE(pump([&] { return card->accessibleName().toStdString() == "Tour, " + std::to_string(index + 1) + " of 3"; }));
    }
};

TEST_F(TourCardTest, ShowsTheHintItsPlaceAndTheButtonsItAllows) {
    // With text search available, the third hint is the one in GuidedTour::hints. Without it the
    // card shows a different title and message, and the comparison at index 2 would fail.
    libraryState().setTextSearchAvailable(true);
    struct Case {
        std::size_t index;
        std::string position;
        bool skip;
        std::string next;
    };
    for (const Case& c : {Case{0, "1 of 3", true, "Next"}, Case{1, "2 of 3", true, "Next"},
                          Case{2, "3 of 3", false, "Done"}}) {
        SCOPED_TRACE(c.position);
        tourAt(c.index);
        const auto parts = TourCard::parts(card);
        ASSERT_TRUE(parts.title);
        EXPECT_EQ(parts.title->text().toStdString(), GuidedTour::hints[c.index].title);
        EXPECT_EQ(parts.message->text().toStdString(), GuidedTour::hints[c.index].message);
        EXPECT_EQ(parts.position->text().toStdString(), c.position);
        // isVisibleTo() asks whether the button would show if the card did, so the answer does not
        // depend on the card being on screen. On the last hint Skip is gone and Next reads "Done".
        EXPECT_EQ(parts.skip->isVisibleTo(card), c.skip);
        EXPECT_EQ(parts.next->text().toStdString(), c.next);
        // The width is the same for each hint. The height is only checked to be positive, since it
        // follows from the text and the font.
        EXPECT_EQ(card->sizeHint().width(), 400);
        EXPECT_GT(card->sizeHint().height(), 0);
    }
    const auto first = std::string(GuidedTour::hints[0].message);
    EXPECT_NE(first.find("Ctrl+2"), std::string::npos);
}

// Without the listening model the field finds sounds by name: the search
// hint says so and where descriptions come from, and becomes the
// description hint once the model is there. The drag hint names what a
// Linux desktop has.
TEST_F(TourCardTest, TheSearchHintSaysWhatTheFieldDoesWithoutTheListeningModel) {
    libraryState().setTextSearchAvailable(false);
    tourAt(2);
    // The parts are fetched once and read again after the hint has changed twice. This relies on
    // the card updating its labels in place; a card that rebuilt them would leave these pointers
    // dangling.
    const auto parts = TourCard::parts(card);
    EXPECT_EQ(parts.title->text().toStdString(), "Search by name");
    const std::string byName = parts.message->text().toStdString();
    EXPECT_NE(byName.find("finds sounds by their names"), std::string::npos) << byName;
    EXPECT_NE(byName.find("add the listening model under Models in Settings"), std::string::npos) << byName;
    EXPECT_EQ(byName.find("is ready"), std::string::npos) << byName;
    EXPECT_EQ(parts.position->text().toStdString(), "3 of 3");

    // The tour is not moved here. Only the availability changes, so the new title shows that the
    // card follows that state while it stays on the same hint.
    libraryState().setTextSearchAvailable(true);
    ASSERT_TRUE(pump([&] { return parts.title->text().toStdString() == GuidedTour::hints[2].title; }));
    EXPECT_EQ(parts.message->text().toStdString(), GuidedTour::hints[2].message);

    tourAt(1);
    const std::string drag = parts.message->text().toStdString();
    for (const char* elsewhere : {"Ableton", "Logic", "Finder", "\u2318"})
        EXPECT_EQ(drag.find(elsewhere), std::string::npos) << elsewhere;
    EXPECT_NE(drag.find("your DAW, like Ardour"), std::string::npos) << drag;
    EXPECT_NE(drag.find("file manager"), std::string::npos) << drag;
}

TEST_F(TourCardTest, SkipReturnsToTheListAndDoneLeavesTheSearchFieldAlone) {
    tourAt(0);
    // The map is chosen first so that the return to the list can be seen. From the library view
    // the check below would pass even if Skip did nothing to the view.
    libraryState().setViewMode(ViewMode::map);
    TourCard::parts(card).skip->click();
    EXPECT_FALSE(firstRun().onboarding().tour);
    EXPECT_EQ(libraryState().viewMode(), ViewMode::library);

    tourAt(2);
    // Focus requests are a running count, so the test compares with the value just before the
    // click. An unchanged count means that Done asked for no focus.
    const auto focusRequests = libraryState().searchFocusRequests();
    const auto mode = libraryState().viewMode();
    TourCard::parts(card).next->click();
    EXPECT_FALSE(firstRun().onboarding().tour);
    EXPECT_EQ(libraryState().searchFocusRequests(), focusRequests);
    EXPECT_EQ(libraryState().viewMode(), mode);
}

TEST_F(TourCardTest, NextMovesToTheNextHintsScreen) {
    tourAt(0);
    TourCard::parts(card).next->click();
    ASSERT_TRUE(pump([&] { return card->accessibleName() == QStringLiteral("Tour, 2 of 3"); }));
    EXPECT_EQ(libraryState().viewMode(), ViewMode::library);
    // Read only after the second hint has arrived, so the increase of one below comes from the
    // step to the third hint and from nothing earlier.
    const auto focusRequests = libraryState().searchFocusRequests();
    TourCard::parts(card).next->click();
    ASSERT_TRUE(pump([&] { return card->accessibleName() == QStringLiteral("Tour, 3 of 3"); }));
    EXPECT_EQ(libraryState().searchFocusRequests(), focusRequests + 1) << "the last hint focuses the search field";
}

// ---- Label-sharing prompt -----------------------------------------------------------------------

// The contribution service on this machine: each batch is answered with
// the status set, after `release` when `hold` is set.
class ShareServer {
public:
    // The handler works on this object's members while the test reads and changes them, so the
    // lock guards the shared state. It counts the batch before it waits: once batches() returns 1,
    // the request is known to have arrived, even while its answer is held back. The wait gives up
    // the lock, which lets batches(), setStatus() and release() run meanwhile. The status is read
    // after the wait, so a change made during the hold applies to that answer.
    ShareServer()
        : server_([this](httplib::Server& s) {
              s.Post("/v1/contributions", [this](const httplib::Request&, httplib::Response& response) {
                  std::unique_lock guard(lock_);
                  ++batches_;
                  released_.wait(guard, [&] { return !hold; });
                  response.status = status;
                  response.set_content(status == 200 ? "{\"accepted\":1,\"duplicates\":0}" : "{}", "application/json");
              });
          }) {}
    // A handler that is still held is let go before the server stops; otherwise stopping could
    // wait on a request that never gets its answer.
    ~ShareServer() {
        release();
        server_.stop();
    }
    std::string url() const { return server_.url("/v1/contributions"); }
    int batches() {
        std::lock_guard guard(lock_);
        return batches_;
    }
    // The lock is given up before the waiters are woken, so a woken handler can take it at once.
    // The hold stays off afterwards, and later batches are answered without waiting.
    void release() {
        {
            std::lock_guard guard(lock_);
            hold = false;
        }
        released_.notify_all();
    }
    void setStatus(int value) {
        std::lock_guard guard(lock_);
        status = value;
    }
    bool hold = false;  // set before the share starts

private:
    std::mutex lock_;
    std::condition_variable released_;
    int status = 200;
    int batches_ = 0;
    // Declared last, so the lock, the condition and the counters exist before the server can call
    // the handler, and they outlive it on destruction.
    test::LoopbackServer server_;
};

struct ContributionPromptSheetTest : testing::Test, test::FirstRunViewFixture {
    ShareServer server;
    void SetUp() override {
        library.contributionEndpoint = server.url();
        library.addFiles({"first.wav"});
        open();
        library.settle();
        addLabelledSample();
    }
    LabelSharingCoordinator& sharing() { return area<LabelSharingCoordinator>(model()); }
    // Writes a finished, hand-categorized row straight to the store, so no analysis has to run to
    // have something to share. The row carries the embedder's current version tag and a short
    // embedding whose values a 16-bit float holds exactly. No such file is added to the library;
    // only the row matters.
    void addLabelledSample() {
        SQLiteDB& db = area<AppServices>(model()).store->writeConnection();
        const std::vector<float> values{1, 0.5f, 1, 2};
        db.run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, status, model_version, embedding, "
               "category_manual, duration) VALUES(?, 'labelled.wav', 'labelled', 'wav', 1, 0, 'ok', ?, ?, 'Kick', 1)",
               {library.rootID, ClapEmbedder::versionTag(), VectorCodec::encodeFloat16(values)});
    }
    // The prompt as the offer opens it, for `count` labelled sounds.
    void openPrompt(std::int64_t count = 1) {
        // Only the counts are set, and no rows are added: with a count of 20 the store still holds
        // the single labelled row. Both counts are in place before the prompt is shown, so its
        // text has the number from the start.
        sharing().setContributionPromptCount(count);
        sharing().setContributionEligibleCount(count);
        sharing().setShowContributionPrompt(true);
        ASSERT_TRUE(pump([&] { return inSheet("contributionPromptSheet") != nullptr; }));
    }
    // The dialog going away and the coordinator's flag dropping are two separate things, and a
    // clean close needs both. A flag left on would still call for the prompt.
    void closed() { EXPECT_TRUE(pump([&] { return sheet() == nullptr && !sharing().showContributionPrompt(); })); }
    QPushButton* button(const char* name) { return inSheet<QPushButton>(name); }
};

TEST_F(ContributionPromptSheetTest, AsksWithTheCountInTheRightNumber) {
    // The expected openings run past the noun, so "1 sounds" or "20 sound" would fail. Each pass
    // closes the prompt with Escape, which must send nothing, before the next one opens it again.
    for (const auto& [count, start] : {std::pair<std::int64_t, std::string>{1, "You have 1 sound categorized "},
                                       {20, "You have 20 sounds categorized "}}) {
        SCOPED_TRACE(count);
        openPrompt(count);
        const auto shown = presented();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->title, "Share your labels?");
        ASSERT_EQ(shown->texts.size(), 2u);
        EXPECT_TRUE(shown->texts[0].starts_with(start)) << shown->texts[0];
        EXPECT_TRUE(shown->texts[0].ends_with("Your audio, file names and folders stay on this computer."));
        EXPECT_TRUE(shown->texts[1].starts_with("By sharing, you allow Tessmere's maker"));
        // The policy link only where the build has a website to open.
        const std::vector<std::string> buttons =
            HelpLinks::privacy().empty() ? std::vector<std::string>{"Not Now", "Share My Labels"}
                                         : std::vector<std::string>{"Privacy Policy", "Not Now", "Share My Labels"};
        EXPECT_EQ(shown->buttons, buttons);
        press(Qt::Key_Escape);
        closed();
        EXPECT_EQ(server.batches(), 0);
    }
}

// A build with no label service: the prompt says sharing is not set up and
// offers only Done; nothing is switched on or sent.
TEST(ContributionPromptWithoutSharing, SaysSharingIsNotSetUpAndSendsNothing) {
    // The fixture is built by hand because ContributionPromptSheetTest's SetUp gives the library
    // the server's address. The server here is never made known to the library; it only stands by
    // to show that no batch arrives.
    test::FirstRunViewFixture f;
    ShareServer server;
    f.library.contributionEndpoint = "";
    f.library.addFiles({"first.wav"});
    f.open();
    f.library.settle();
    auto& sharing = area<LabelSharingCoordinator>(f.model());
    sharing.setContributionPromptCount(20);
    sharing.setContributionEligibleCount(20);
    sharing.setShowContributionPrompt(true);
    ASSERT_TRUE(f.pump([&] { return f.inSheet("contributionPromptSheet") != nullptr; }));
    const auto shown = f.presented();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "Label sharing");
    EXPECT_EQ(shown->texts, (std::vector<std::string>{
                                "Sharing labels is not set up in this build: there is no server to send them to, so "
                                "nothing is sent. Your labels stay on this computer."}));
    EXPECT_EQ(shown->buttons, (std::vector<std::string>{"Done"}));
    f.press(Qt::Key_Return);
    EXPECT_TRUE(f.pump([&] { return f.sheet() == nullptr && !sharing.showContributionPrompt(); }));
    // Accepting is called directly, past the prompt, which has no Share button in this case. The
    // coordinator itself has to refuse: sharing stays off and the server sees nothing.
    sharing.acceptContributionPrompt();
    EXPECT_FALSE(sharing.contributionEnabled());
    EXPECT_EQ(server.batches(), 0);
}

TEST_F(ContributionPromptSheetTest, ReturnSharesThenShowsTheOutcomeAndReturnCloses) {
    openPrompt();
    press(Qt::Key_Return);
    // Read right after the key press with no pumping in between, so sharing must be switched on by
    // the press itself and not by the server's answer.
    EXPECT_TRUE(sharing().contributionEnabled());
    ASSERT_TRUE(pump([&] { return button("contributionPromptDone") && button("contributionPromptDone")->isVisible(); }));
    const auto shown = presented();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "Labels shared");
    EXPECT_EQ(shown->texts, (std::vector<std::string>{"Shared 1 sample. Thank you."}));
    EXPECT_EQ(shown->buttons, (std::vector<std::string>{"Done"}));
    EXPECT_EQ(server.batches(), 1);
    press(Qt::Key_Return);
    closed();
}

TEST_F(ContributionPromptSheetTest, NothingNewShowsUnderLabelsShared) {
    openPrompt();
    // The outcome is set directly and no share is run. The test covers only how the prompt
    // presents a result that shared nothing new and is not a failure.
    sharing().setContributionResult(ContributionResult{"Everything was already shared.", false});
    ASSERT_TRUE(pump([&] { return presented() && presented()->title == "Labels shared"; }));
    EXPECT_EQ(presented()->texts, (std::vector<std::string>{"Everything was already shared."}));
}

TEST_F(ContributionPromptSheetTest, NotNowWhileSharingClosesAndTheShareGoesOn) {
    server.hold = true;
    openPrompt();
    button("contributionPromptShare")->click();
    // The handler counts the batch before it holds the answer, so from here on the share is known
    // to be under way and stays so until release().
    ASSERT_TRUE(pump([&] { return server.batches() == 1; }));
    ASSERT_TRUE(pump([&] { return inSheet<QProgressBar>("contributionPromptRunning")->isVisible(); }));
    EXPECT_FALSE(button("contributionPromptShare")->isEnabled());
    press(Qt::Key_Return);
    EXPECT_EQ(server.batches(), 1) << "Return does not share twice";
    ASSERT_TRUE(button("contributionPromptNotNow")->isEnabled());
    button("contributionPromptNotNow")->click();
    closed();
    // Closing the prompt must not cancel the share. The answer is still held at this point, so a
    // share that is no longer running could only have been dropped.
    EXPECT_TRUE(sharing().contributionRunning());
    server.release();
    ASSERT_TRUE(pump([&] { return !sharing().contributionRunning(); }));
    // What the Advanced tab shows.
    EXPECT_EQ(sharing().contributionResult()->message, "Shared 1 sample. Thank you.");
    // The result that arrives after the prompt was closed must not bring it back.
    EXPECT_FALSE(sheet());
}

TEST_F(ContributionPromptSheetTest, AFailedShareStaysAskingInRedAndShareTriesAgain) {
    // 429 is the HTTP status for too many requests, used here as a refusal that a later try may
    // get past.
    server.setStatus(429);
    openPrompt();
    button("contributionPromptShare")->click();
    auto* failure = inSheet<QLabel>("contributionPromptFailure");
    // Both conditions are needed: the share has to be over, and the message has to have reached
    // the label. The same label is read further down, so it must stay in place while the prompt
    // goes back to asking.
    ASSERT_TRUE(pump([&] { return !sharing().contributionRunning() && failure->isVisible(); }));
    EXPECT_EQ(presented()->title, "Share your labels?");
    EXPECT_EQ(failure->text().toStdString(), sharing().contributionResult()->message);
    EXPECT_TRUE(failure->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Plain text keeps Qt from reading markup in the message, so whatever it contains is shown as
    // written.
    EXPECT_EQ(failure->textFormat(), Qt::PlainText);
    EXPECT_EQ(presented()->buttons, HelpLinks::privacy().empty()
                                        ? (std::vector<std::string>{"Not Now", "Share My Labels"})
                                        : (std::vector<std::string>{"Privacy Policy", "Not Now", "Share My Labels"}));
    server.setStatus(200);
    button("contributionPromptShare")->click();
    ASSERT_TRUE(pump([&] { return presented() && presented()->title == "Labels shared"; }));
    // The refused batch counts too: one answered with 429 and one with 200.
    EXPECT_EQ(server.batches(), 2);
}

TEST_F(ContributionPromptSheetTest, PrivacyPolicyOpensThePolicyPage) {
    openPrompt();
    button("contributionPromptPolicy")->click();
    // Checked right after the click, without pumping. The size check is fatal because the next
    // line indexes the list.
    ASSERT_EQ(library.platform->openedURLs.size(), 1u);
    EXPECT_EQ(library.platform->openedURLs[0], HelpLinks::privacy());
}

}  // namespace
}  // namespace velk
