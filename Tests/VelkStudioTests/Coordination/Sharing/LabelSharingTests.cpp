// Sharing hand-made labels from the application: the gates and hints, shares
// against a loopback contribution service, the one-time prompt, and a share
// stopped between two batches when its library goes.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/LoopbackServer.hpp"
#include "VelkCore/Features/App/Contribution/ContributionLedger.hpp"
#include "VelkCore/Features/App/Contribution/ContributionPrompt.hpp"
#include "VelkCore/Features/App/Contribution/ModelContribution.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/CrashReports/CrashReportsCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"

namespace velk {
namespace {

using Phase = IndexingSchedule::Phase;

// The contribution service on this machine: it answers each batch with the
// next status given (200 once they run out) and keeps the rows it saw.
class ContributionServer {
public:
    ContributionServer()
        : server_([this](httplib::Server& s) {
              s.Post("/v1/contributions", [this](const httplib::Request& request, httplib::Response& response) {
                  // A body that does not decode is kept as -1, so a malformed batch shows up as a
                  // mismatch in batches() instead of going unnoticed.
                  const auto batch = ModelContribution::decoded(request.body);
                  const std::int64_t rows = batch ? std::int64_t(batch->rows.size()) : -1;
                  int status = 200;
                  std::function<void()> hook;
                  {
                      // The row count and the choice of answer share one lock, because the tests
                      // read batches() from their own thread. The index is the size before the
                      // push, so the first batch gets index 0. The batch is recorded before its
                      // hook runs, which makes it visible to a test while it is still waiting for
                      // its answer.
                      std::lock_guard guard(lock_);
                      const std::size_t index = batches_.size();
                      batches_.push_back(rows);
                      if (index < statuses.size()) status = statuses[index];
                      if (index < hooks.size()) hook = hooks[index];
                  }
                  // Called after the lock is released: a hook may wait for a long time, and a test
                  // calling batches() meanwhile would otherwise block with it.
                  if (hook) hook();
                  response.status = status;
                  response.set_content(status == 200 ? "{\"accepted\":" + std::to_string(rows) + ",\"duplicates\":0}"
                                                     : std::string("{}"),
                                       "application/json");
              });
          }) {}

    std::string url() const { return server_.url("/v1/contributions"); }
    // The row count of each batch received, in order.
    std::vector<std::int64_t> batches() {
        std::lock_guard guard(lock_);
        return batches_;
    }

    // Set before the share starts.
    std::vector<int> statuses;
    // Run on the server's thread while the batch of that index waits for its answer.
    std::vector<std::function<void()>> hooks;

private:
    std::mutex lock_;
    std::vector<std::int64_t> batches_;
    // Declared last because its handler uses the lock, the counts, the statuses and the hooks.
    // Members are built in order and destroyed in reverse, so those exist before the server does
    // and outlast it.
    test::LoopbackServer server_;
};

struct SharingLibrary : ::testing::Test {
    // Comes before the library so that it is destroyed after it: the address handed to the model
    // belongs to a server that outlives the model's library.
    ContributionServer server;
    test::ModelLibrary library;
    AppModel* model = nullptr;

    // The label service this build sets; empty: none.
    virtual std::string endpoint() { return server.url(); }

    // The endpoint has to be in place before open(). It is asked for here and not in a
    // constructor, where a virtual call would not reach the override of a derived fixture.
    void SetUp() override {
        library.contributionEndpoint = endpoint();
        library.addFiles({"first.wav"});
        model = &library.open();
        library.settle();
    }

    LabelSharingCoordinator& sharing() { return area<LabelSharingCoordinator>(*model); }
    // Goes through the open store, so it must not be used once a test has reset that store.
    SQLiteDB& db() { return area<AppServices>(*model).store->writeConnection(); }
    std::filesystem::path ledgerFile() const { return library.data / std::string(ContributionLedger::fileName); }
    ContributionLedger ledger() const { return ContributionLedgerStore{ledgerFile()}.load(); }

    // Samples the current model has analysed; labelled ones carry a category set by hand.
    std::vector<std::int64_t> addSamples(int count, bool labelled = true) {
        std::vector<std::int64_t> ids;
        // One transaction for the whole call, as some tests insert 2,500 rows at once.
        db().exec("BEGIN");
        for (int i = 0; i < count; ++i) {
            // The running number `added` goes into the path, the name and the vector, and it is
            // never set back, so a second call in the same test cannot repeat an earlier path. An
            // unlabelled sample gets a null category, which keeps it out of the eligible count.
            const std::vector<float> values{float(added), float(i) / 2, 1, 2};
            db().run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, status, model_version, embedding, "
                     "category_manual, duration) VALUES(?, ?, ?, 'wav', 1, 0, 'ok', ?, ?, ?, 1)",
                     {library.rootID, "batch/zq" + std::to_string(added) + ".wav", "zq" + std::to_string(added),
                      ClapEmbedder::versionTag(), VectorCodec::encodeFloat16(values),
                      labelled ? SQLValue(std::string("Kick")) : SQLValue()});
            ids.push_back(db().lastInsertRowID());
            ++added;
        }
        db().exec("COMMIT");
        return ids;
    }

    // Changes the phase in the schedule and nothing else; no indexing is started.
    void setPhase(Phase phase) {
        area<IndexingState>(*model).modifySchedule([phase](IndexingSchedule& schedule) { schedule.phase = phase; });
    }
    // Recounts and lets the count land.
    void recount() {
        sharing().refreshContributionEligibility();
        library.settle();
    }
    // The tests that add labels and then call this do not need recount() as well: the new labels
    // are in the eligible count once the queue has settled.
    void turnOn() {
        sharing().setContributionEnabled(true);
        library.settle();
    }
    // Shares and waits for the share to end.
    ContributionResult share() {
        sharing().shareLabels();
        EXPECT_TRUE(test::pumpUntil(library.queue, [&] { return !sharing().contributionRunning(); }));
        library.settle();
        return sharing().contributionResult().value_or(ContributionResult{"none", true});
    }

    // Counts over the whole test, not per call to addSamples().
    int added = 0;
};

TEST_F(SharingLibrary, TheGatesAndHintsFollowTheToggleTheCountAndIndexing) {
    const std::string nothing = "Categorize at least one sound by hand or by folder or file name, then share it.";
    recount();
    EXPECT_FALSE(sharing().canShareLabels());
    EXPECT_EQ(sharing().contributionHint(), nothing);

    // The rows go straight into the database, so the count does not include them until the recount
    // below. The fixture's own first.wav has no label and is not part of the 3.
    addSamples(3);
    recount();
    EXPECT_EQ(sharing().contributionEligibleCount(), 3);
    EXPECT_FALSE(sharing().canShareLabels()) << "sharing is off";
    EXPECT_EQ(sharing().contributionHint(), std::nullopt);

    turnOn();
    EXPECT_TRUE(sharing().canShareLabels());
    EXPECT_EQ(sharing().contributionHint(), std::nullopt);

    struct Case {
        Phase phase;
        bool allowed;
    };
    // Sharing is on and 3 samples are eligible throughout, so the phase alone decides. Layout and
    // indexing close the gate and give the hint; listening and idle leave it open with no hint.
    for (const Case c : {Case{Phase::layout, false}, Case{Phase::indexing, false}, Case{Phase::listening, true},
                         Case{Phase::idle, true}}) {
        setPhase(c.phase);
        EXPECT_EQ(sharing().canShareLabels(), c.allowed) << int(c.phase);
        EXPECT_EQ(sharing().contributionHint(),
                  c.allowed ? std::nullopt : std::optional<std::string>("Available once indexing finishes."))
                << int(c.phase);
    }
    EXPECT_TRUE(server.batches().empty()) << "opening, recounting and turning sharing on send nothing";
}

TEST_F(SharingLibrary, WithoutALibraryTheCountIsNothingAndTheHintSaysSo) {
    addSamples(3);
    turnOn();
    ASSERT_TRUE(sharing().canShareLabels());
    // The hint follows the missing store at once, before any recount. The count drops from 3 to 0
    // with the recount, and shareLabels() then starts nothing.
    area<AppServices>(*model).store.reset();
    EXPECT_EQ(sharing().contributionHint(), "The library is not open.");
    recount();
    EXPECT_EQ(sharing().contributionEligibleCount(), 0);
    EXPECT_FALSE(sharing().canShareLabels());
    sharing().shareLabels();
    EXPECT_FALSE(sharing().contributionRunning());
}

TEST_F(SharingLibrary, SharesGoOutInPagesAndTheLedgerKeepsWhatWasTaken) {
    struct Case {
        const char* name;
        int samples;
        bool alreadyShared;
        std::vector<int> statuses;
        std::vector<std::int64_t> batches;
        std::string message;
        bool failed;
        std::size_t recorded;
    };
    // A page holds up to 1,000 samples, so 2,500 go out as 1000, 1000 and 500. In the last case
    // the second page is received but refused with 429: it is listed among the batches but not
    // recorded, the ledger stays at 1,000, and the final 500 are never sent.
    const std::vector<Case> cases = {
        {"new labels", 2500, false, {}, {1000, 1000, 500}, "Shared 2,500 samples. Thank you.", false, 2500},
        {"all in the ledger", 2500, true, {}, {}, "Everything was already shared.", false, 2500},
        {"busy on the second batch",
         2500,
         false,
         {200, 429},
         {1000, 1000},
         "The sharing server has had too many shares from your network. Try again in an hour.",
         true,
         1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty library and ledger of its own.
        db().exec("DELETE FROM samples WHERE rel_path LIKE 'batch/%'");
        // Does nothing when there is no file yet, as in the first case. Without it the ledger
        // would carry over from one case to the next.
        std::filesystem::remove(ledgerFile());
        const auto ids = addSamples(c.samples);
        turnOn();
        if (c.alreadyShared) {
            // Fills the ledger first, so that the share measured below finds nothing new to send.
            // That outcome counts as a success with its own message.
            ASSERT_EQ(share().message, "Shared 2,500 samples. Thank you.");
        }
        // The server counts batches over every case: this case's answers come after the others'.
        const std::size_t before = server.batches().size();
        // Pads with a 200 for every batch already received. Before the third case there have been
        // 3 batches from the first and 3 from the second case's opening share, so `before` is 6;
        // the case's 200 then answers index 6 and its 429 index 7.
        server.statuses = std::vector<int>(before, 200);
        server.statuses.insert(server.statuses.end(), c.statuses.begin(), c.statuses.end());
        const ContributionResult result = share();
        const auto all = server.batches();
        EXPECT_EQ(std::vector<std::int64_t>(all.begin() + std::ptrdiff_t(before), all.end()), c.batches);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.failed, c.failed);
        const ContributionLedger kept = ledger();
        EXPECT_EQ(kept.samples.size(), c.recorded);
        EXPECT_TRUE(kept.hash(ids.front()).has_value()) << "the first batch is recorded";
        // The last sample belongs to the last page, so it is in the ledger only if every page was
        // taken: 2,500 recorded of 2,500 gives true, 1,000 of 2,500 gives false.
        EXPECT_EQ(kept.hash(ids.back()).has_value(), c.recorded == ids.size());
        EXPECT_FALSE(sharing().contributionRunning());
        server.statuses.clear();
    }
}

TEST_F(SharingLibrary, ALabelMadeDuringTheShareEndsItAsChangedWithBothBatchesRecorded) {
    const auto plain = addSamples(1, false);
    const auto ids = addSamples(2000);
    turnOn();
    ASSERT_EQ(sharing().contributionEligibleCount(), 2000);
    const auto file = library.file();
    // The label is written while the first batch waits for its answer, so the change surely falls
    // inside the share. It goes to the database file by path and not through db(). The captured
    // locals stay alive because share() waits for the end.
    server.hooks = {[&] {
        test::runSQL(file, "UPDATE samples SET category_manual = 'Snare' WHERE id = " + std::to_string(plain.front()));
    }};
    const ContributionResult result = share();
    EXPECT_EQ(result.message, "The library changed while exporting. Try again once indexing has finished.");
    EXPECT_TRUE(result.failed);
    // The change does not cut the share short: both pages are sent and recorded, and the share is
    // then reported as failed. Their 2,000 entries are kept all the same.
    EXPECT_EQ(server.batches(), (std::vector<std::int64_t>{1000, 1000}));
    EXPECT_EQ(ledger().samples.size(), 2000u);
    EXPECT_EQ(sharing().contributionEligibleCount(), 2001) << "the share ends with a recount";
}

TEST_F(SharingLibrary, ALedgerThatCannotBeWrittenDoesNotFailTheShare) {
    addSamples(5);
    // Puts a directory with something in it where the ledger file belongs, so no file can be
    // written there or moved over it. The service has taken the labels by then, so the share still
    // reports success.
    std::filesystem::create_directories(ledgerFile() / "in-the-way");
    turnOn();
    const ContributionResult result = share();
    EXPECT_EQ(result.message, "Shared 5 samples. Thank you.");
    EXPECT_FALSE(result.failed);
}

// The library goes between two batches: the share stops before its next
// batch, publishes nothing, and what the service took stays recorded.
TEST_F(SharingLibrary, AShareStoppedBetweenBatchesSendsNothingMoreAndSaysNothing) {
    addSamples(2500);
    turnOn();
    // Both flags are atomic because the server's thread and the test's thread each write one and
    // read the other.
    std::atomic<bool> firstArrived{false};
    std::atomic<bool> release{false};
    server.hooks = {[&] {
        firstArrived = true;
        test::eventually([&] { return release.load(); });
    }};
    // Started directly, since share() would wait for an end that cannot come while the first batch
    // is held.
    sharing().shareLabels();
    ASSERT_TRUE(test::eventually([&] { return firstArrived.load(); }));
    // The order matters. Cancelling while the first batch is still unanswered guarantees that the
    // share sees it before the second page; releasing first could let that page out. stopSharing()
    // then runs before the store is dropped.
    sharing().cancelSharing();
    release = true;
    sharing().stopSharing();
    area<AppServices>(*model).store.reset();
    library.settle();

    EXPECT_EQ(server.batches(), std::vector<std::int64_t>{1000});
    EXPECT_FALSE(sharing().contributionRunning());
    EXPECT_FALSE(sharing().contributionResult().has_value());
    // The first batch was answered with 200 after the cancel, and its 1,000 samples are recorded
    // even though no result is published.
    EXPECT_EQ(ledger().samples.size(), 1000u);
}

TEST_F(SharingLibrary, ACancelledShareEndsWithoutAResult) {
    addSamples(2500);
    turnOn();
    std::atomic<bool> release{false};
    server.hooks = {[&] { test::eventually([&] { return release.load(); }); }};
    sharing().shareLabels();
    // Unlike the test above, this does not wait for the first batch to arrive. The cancel may come
    // before or after it is sent, so zero or one batch is correct.
    sharing().cancelSharing();
    release = true;
    EXPECT_TRUE(test::pumpUntil(library.queue, [&] { return !sharing().contributionRunning(); }));
    EXPECT_FALSE(sharing().contributionResult().has_value());
    EXPECT_LE(server.batches().size(), 1u);
}

struct PromptLibrary : SharingLibrary {
    // The prompt is decided only when a fresh count lands, hence the settle before reading it. A
    // true answer leaves the prompt up and the one-time flag set.
    bool offered() {
        sharing().maybePresentContributionPrompt();
        library.settle();
        return sharing().showContributionPrompt();
    }
    // A preference that was never written counts as not shown.
    bool shownFlag() { return area<Preferences>(*model).boolValue(ContributionPrompt::shownKey).value_or(false); }
};

TEST_F(PromptLibrary, TwentyLabelsAskOnceAndNineteenDoNot) {
    addSamples(19);
    EXPECT_FALSE(offered());
    EXPECT_FALSE(shownFlag());
    // One more label takes the count from 19 to 20, where the prompt starts. The attempt at 19 did
    // not set the flag, so the question could still be asked. No recount() is needed: the prompt's
    // own count updates the eligible count too.
    addSamples(1);
    EXPECT_TRUE(offered());
    EXPECT_EQ(sharing().contributionPromptCount(), 20);
    EXPECT_EQ(sharing().contributionEligibleCount(), 20);
    EXPECT_TRUE(shownFlag());
    sharing().setShowContributionPrompt(false);  // "Not Now"
    // Brings the total to 50, well past the limit, so only the flag set by the first showing can
    // hold the prompt back.
    addSamples(30);
    EXPECT_FALSE(offered());
    EXPECT_TRUE(server.batches().empty());
}

// A build without a label service has nothing to offer: however many sounds
// are labelled, it never asks and keeps the one-time question unasked.
struct PromptLibraryWithoutService : PromptLibrary {
    std::string endpoint() override { return {}; }
};

TEST_F(PromptLibraryWithoutService, TwentyLabelsDoNotAsk) {
    addSamples(25);
    recount();
    // Labels are still counted without a service, so the refusal below is not for lack of them.
    ASSERT_EQ(sharing().contributionEligibleCount(), 25);
    EXPECT_FALSE(offered());
    EXPECT_FALSE(shownFlag());
    EXPECT_EQ(sharing().contributionPromptCount(), 0);
}

TEST_F(PromptLibrary, NothingElseMayBeOnScreenOrRunning) {
    addSamples(25);
    struct Case {
        const char* name;
        std::function<void()> block;
        std::function<void()> unblock;
    };
    // With 25 labels the count is high enough in every case, so the one obstacle put up is what
    // stops the prompt. The flag must stay unset each time, or the later cases would pass for the
    // wrong reason.
    const std::vector<Case> cases = {
        {"another sheet", [&] { library.platform->sheetOpen = true; }, [&] { library.platform->sheetOpen = false; }},
        {"the welcome sheet", [&] { area<FirstRunCoordinator>(*model).setShowWelcome(true); },
         [&] { area<FirstRunCoordinator>(*model).setShowWelcome(false); }},
        {"indexing", [&] { setPhase(Phase::indexing); }, [&] { setPhase(Phase::idle); }},
        {"sharing is on", [&] { sharing().setContributionEnabled(true); },
         [&] { sharing().setContributionEnabled(false); }},
    };
    for (const Case& c : cases) {
        c.block();
        library.settle();
        EXPECT_FALSE(offered()) << c.name;
        EXPECT_FALSE(shownFlag()) << c.name;
        c.unblock();
    }
    // Blocked only once the count is in: checked again before showing.
    sharing().maybePresentContributionPrompt();
    // The sheet opens after the request and before its count lands. The question is not used up by
    // this, as the final offer still succeeds.
    library.platform->sheetOpen = true;
    library.settle();
    EXPECT_FALSE(sharing().showContributionPrompt());
    library.platform->sheetOpen = false;
    EXPECT_TRUE(offered());
}

TEST_F(PromptLibrary, ACountThatLandsAfterTheLibraryClosedPublishesNothing) {
    addSamples(25);
    sharing().refreshContributionEligibility();
    sharing().maybePresentContributionPrompt();
    // Waits for the background work without pumping the queue, so the finished counts are still
    // undelivered when the store goes. The settle afterwards delivers them to a model that has no
    // library.
    ASSERT_TRUE(test::eventually([&] { return !hasRunningJobs(*model); }));
    area<AppServices>(*model).store.reset();
    library.settle();
    EXPECT_EQ(sharing().contributionEligibleCount(), 0);
    EXPECT_FALSE(sharing().showContributionPrompt());
    EXPECT_FALSE(shownFlag());
}

TEST_F(PromptLibrary, AcceptingTurnsSharingOnAndShares) {
    addSamples(25);
    ASSERT_TRUE(offered());
    sharing().acceptContributionPrompt();
    EXPECT_TRUE(sharing().contributionEnabled());
    EXPECT_TRUE(area<Preferences>(*model).boolValue(LabelSharingCoordinator::contributionKey).value_or(false));
    // Checked before the queue is pumped: accepting starts the share at once, with no second step
    // by the user.
    EXPECT_TRUE(sharing().contributionRunning());
    EXPECT_FALSE(sharing().contributionResult().has_value());
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return !sharing().contributionRunning(); }));
    EXPECT_EQ(sharing().contributionResult()->message, "Shared 25 samples. Thank you.");
    EXPECT_EQ(server.batches(), std::vector<std::int64_t>{25});
}

}  // namespace
}  // namespace velk
