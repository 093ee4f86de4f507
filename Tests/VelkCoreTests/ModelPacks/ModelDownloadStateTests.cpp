/*
 * Drives two in-memory state holders through their transitions without any real download.
 * ManifestState tracks the loading of the model list and carries the last list through refreshes,
 * failures and cancels. ModelDownloads groups pack ids into numbered batches and keeps progress or
 * a failure for each id. In both, a late or repeated call must leave the state alone, and the
 * return value tells the caller whether its call took effect.
 */
#include <gtest/gtest.h>

#include "VelkCore/Features/Audio/ML/Hub/ModelDownloads.hpp"

namespace velk {
namespace {

// The version is the only field that differs between two of these lists, so comparing manifests
// shows which one is held.
ModelManifest listOf(const std::string& version) {
    ModelManifest manifest;
    manifest.entries.push_back({"clap", version, 1, std::string(64, 'a'), "https://h/c.zip", {}, "", {}});
    return manifest;
}

TEST(ManifestState, LoadsNeverStartTwiceAndNeverLoseAList) {
    ManifestState state;
    EXPECT_TRUE(state.beginLoad(false));
    EXPECT_EQ(state.value, ManifestState::Value(ManifestState::Loading{}));
    // Even a forced load is refused while one is running, so a caller that starts work only on
    // true never runs two.
    EXPECT_FALSE(state.beginLoad(true));
    // No list was held before this load, so cancelling falls back to NotLoaded; further down, the
    // same call with a list returns to Loaded.
    state.cancelLoad();
    EXPECT_EQ(state.value, ManifestState::Value(ManifestState::NotLoaded{}));

    const auto a = listOf("A"), b = listOf("B"), c = listOf("C");
    EXPECT_TRUE(state.beginLoad(false));
    EXPECT_TRUE(state.finishLoad(a));
    // The load already ended with a, so a second finish is refused and its list dropped.
    EXPECT_FALSE(state.finishLoad(b));
    EXPECT_EQ(state.manifest(), a);
    EXPECT_FALSE(state.beginLoad(false));
    // Forcing a refresh keeps a inside the Loading state, so there is still a list to show
    // meanwhile.
    EXPECT_TRUE(state.beginLoad(true));
    EXPECT_TRUE(state.isLoading());
    EXPECT_EQ(state.manifest(), a);
    EXPECT_TRUE(state.failLoad("offline"));
    EXPECT_FALSE(state.failLoad("again"));
    EXPECT_EQ(state.manifest(), a);
    EXPECT_EQ(state.error(), "offline");
    // A failed refresh that still holds a list counts as having one, so only a forced call tries
    // again. A failure without a list is retried by an unforced call, as failedFresh shows at the
    // end.
    EXPECT_FALSE(state.beginLoad(false));
    EXPECT_TRUE(state.beginLoad(true));
    state.cancelLoad();
    EXPECT_EQ(state.value, ManifestState::Value(ManifestState::Loaded{a}));

    EXPECT_TRUE(state.beginLoad(true));
    // Adopting a list during a load swaps the carried list but does not end the load, so the later
    // finish still succeeds and replaces b with c.
    state.adopt(b);
    EXPECT_TRUE(state.isLoading());
    EXPECT_EQ(state.manifest(), b);
    EXPECT_TRUE(state.finishLoad(c));
    EXPECT_EQ(state.manifest(), c);
    // With no load running, adopt goes straight to Loaded.
    state.adopt(a);
    EXPECT_EQ(state.value, ManifestState::Value(ManifestState::Loaded{a}));

    ManifestState failedFresh;
    failedFresh.beginLoad(false);
    failedFresh.failLoad("no");
    EXPECT_EQ(failedFresh.manifest(), std::nullopt);
    EXPECT_TRUE(failedFresh.beginLoad(false));
}

// Every operation from every kind of state, with and without a list shown.
TEST(ManifestState, TransitionTable) {
    using S = ManifestState;
    // Rows start from a and the operations bring b, so the list in the expected state tells
    // whether the old or the new one was kept. The error texts "x" and "y" do the same for
    // failures.
    const auto a = listOf("A"), b = listOf("B");
    const S::Value loadingNone = S::Loading{}, loadingA = S::Loading{a}, loadedA = S::Loaded{a},
                   failedNone = S::Failed{"x", std::nullopt}, failedA = S::Failed{"x", a}, notLoaded = S::NotLoaded{};
    enum class Op { begin, beginForced, finish, fail, cancel, adopt };
    struct Row {
        S::Value from;
        Op op;
        S::Value to;
        bool result;  // cancelLoad and adopt return nothing: false
    };
    // The result is true just where begin starts a load, or where finish or fail ends a running
    // one. Adopting over a failure also clears its error, since the target is plain Loaded.
    const std::vector<Row> rows = {
        {loadingNone, Op::begin, loadingNone, false},
        {loadingA, Op::beginForced, loadingA, false},
        {loadedA, Op::begin, loadedA, false},
        {loadedA, Op::beginForced, loadingA, true},
        {failedNone, Op::begin, loadingNone, true},
        {failedA, Op::begin, failedA, false},
        {failedA, Op::beginForced, loadingA, true},
        {failedNone, Op::beginForced, loadingNone, true},
        {notLoaded, Op::begin, loadingNone, true},
        {notLoaded, Op::beginForced, loadingNone, true},
        {loadingA, Op::finish, S::Loaded{b}, true},
        {loadedA, Op::finish, loadedA, false},
        {failedA, Op::finish, failedA, false},
        {notLoaded, Op::finish, notLoaded, false},
        {loadingA, Op::fail, S::Failed{"y", a}, true},
        {loadingNone, Op::fail, S::Failed{"y", std::nullopt}, true},
        {loadedA, Op::fail, loadedA, false},
        {failedA, Op::fail, failedA, false},
        {notLoaded, Op::fail, notLoaded, false},
        {loadingA, Op::cancel, loadedA, false},
        {loadingNone, Op::cancel, notLoaded, false},
        {loadedA, Op::cancel, loadedA, false},
        {failedA, Op::cancel, failedA, false},
        {notLoaded, Op::cancel, notLoaded, false},
        {loadingA, Op::adopt, S::Loading{b}, false},
        {loadedA, Op::adopt, S::Loaded{b}, false},
        {failedNone, Op::adopt, S::Loaded{b}, false},
        {notLoaded, Op::adopt, S::Loaded{b}, false},
    };
    // A new state is built for each row, so no row depends on the one before it.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        S state{rows[i].from};
        bool result = false;
        switch (rows[i].op) {
            case Op::begin: result = state.beginLoad(false); break;
            case Op::beginForced: result = state.beginLoad(true); break;
            case Op::finish: result = state.finishLoad(b); break;
            case Op::fail: result = state.failLoad("y"); break;
            case Op::cancel: state.cancelLoad(); break;
            case Op::adopt: state.adopt(b); break;
        }
        EXPECT_EQ(state.value, rows[i].to) << "row " << i;
        EXPECT_EQ(result, rows[i].result) << "row " << i;
    }
}

TEST(ModelDownloads, BatchesProgressAndFailures) {
    using Working = ModelDownloads::Working;
    ModelDownloads downloads;
    EXPECT_EQ(downloads.begin({"birdnet", "deepfilternet"}), (ModelDownloads::Batch{0, {"birdnet", "deepfilternet"}}));
    EXPECT_EQ(downloads.items().at("birdnet"),
              ModelDownloads::Item(Working{{ModelInstallPhase::downloading, 0, 0}}));
    // birdnet is already working in batch 0, so the new batch holds only clap.
    EXPECT_EQ(downloads.begin({"birdnet", "clap"}), (ModelDownloads::Batch{1, {"clap"}}));
    // When no id is left to start there is no batch, and no number is used up: the next successful
    // begin gets 2.
    EXPECT_EQ(downloads.begin({"birdnet"}), std::nullopt);
    EXPECT_EQ(downloads.workingBatches(), (std::vector<int>{0, 1}));

    const DownloadProgress<ModelInstallPhase> half{ModelInstallPhase::downloading, 5, 10};
    downloads.setProgress(half, "birdnet");
    EXPECT_EQ(downloads.items().at("birdnet"), ModelDownloads::Item(Working{half}));
    downloads.fail("birdnet", "The download was not the size the website promised, so it was thrown away.");
    EXPECT_EQ(downloads.batchOf("birdnet"), std::nullopt);
    // birdnet has failed, which makes the answer false. In the next check neither clap, still
    // working, nor an id that was never begun counts against it.
    EXPECT_FALSE(downloads.allArrived({"birdnet", "clap"}));
    EXPECT_TRUE(downloads.allArrived({"clap", "unknown"}));
    // Progress can come in after a failure; it must neither turn the failed item back to working
    // nor create an entry for an unknown id.
    downloads.setProgress(half, "birdnet");
    downloads.setProgress(half, "nobody");
    EXPECT_TRUE(std::holds_alternative<ModelDownloads::Failed>(downloads.items().at("birdnet")));
    EXPECT_FALSE(downloads.items().contains("nobody"));

    // Ending batch 0 drops deepfilternet, which was still working in it, but keeps birdnet's
    // failure so its message can still be read.
    downloads.end(0);
    EXPECT_FALSE(downloads.items().contains("deepfilternet"));
    EXPECT_TRUE(downloads.items().contains("birdnet"));
    // clap in batch 1 is still under way. Once it is removed and its batch ended, the failure left
    // behind does not count as work.
    EXPECT_TRUE(downloads.isWorking());
    downloads.remove("clap");
    downloads.end(1);
    EXPECT_FALSE(downloads.isWorking());

    // Beginning a failed id again replaces the failure with zero progress in a new batch.
    EXPECT_EQ(downloads.begin({"birdnet"}), (ModelDownloads::Batch{2, {"birdnet"}}));
    EXPECT_EQ(downloads.batchOf("birdnet"), 2);
    EXPECT_EQ(downloads.items().at("birdnet"),
              ModelDownloads::Item(Working{{ModelInstallPhase::downloading, 0, 0}}));
}

}  // namespace
}  // namespace velk
