#include <gtest/gtest.h>

#include "VelkCore/Features/Audio/ML/ModelDownloadState.hpp"

namespace velk {
namespace {

ModelManifest listOf(const std::string& version) {
    ModelManifest manifest;
    manifest.entries.push_back({"clap", version, 1, std::string(64, 'a'), "https://h/c.zip", {}, "", {}});
    return manifest;
}

TEST(ManifestState, LoadsNeverStartTwiceAndNeverLoseAList) {
    ManifestState state;
    EXPECT_TRUE(state.beginLoad(false));
    EXPECT_EQ(state.value, ManifestState::Value(ManifestState::Loading{}));
    EXPECT_FALSE(state.beginLoad(true));
    state.cancelLoad();
    EXPECT_EQ(state.value, ManifestState::Value(ManifestState::NotLoaded{}));

    const auto a = listOf("A"), b = listOf("B"), c = listOf("C");
    EXPECT_TRUE(state.beginLoad(false));
    EXPECT_TRUE(state.finishLoad(a));
    EXPECT_FALSE(state.finishLoad(b));
    EXPECT_EQ(state.manifest(), a);
    EXPECT_FALSE(state.beginLoad(false));
    EXPECT_TRUE(state.beginLoad(true));
    EXPECT_TRUE(state.isLoading());
    EXPECT_EQ(state.manifest(), a);
    EXPECT_TRUE(state.failLoad("offline"));
    EXPECT_FALSE(state.failLoad("again"));
    EXPECT_EQ(state.manifest(), a);
    EXPECT_EQ(state.error(), "offline");
    EXPECT_FALSE(state.beginLoad(false));
    EXPECT_TRUE(state.beginLoad(true));
    state.cancelLoad();
    EXPECT_EQ(state.value, ManifestState::Value(ManifestState::Loaded{a}));

    EXPECT_TRUE(state.beginLoad(true));
    state.adopt(b);
    EXPECT_TRUE(state.isLoading());
    EXPECT_EQ(state.manifest(), b);
    EXPECT_TRUE(state.finishLoad(c));
    EXPECT_EQ(state.manifest(), c);
    state.adopt(a);
    EXPECT_EQ(state.value, ManifestState::Value(ManifestState::Loaded{a}));

    ManifestState failedFresh;
    failedFresh.beginLoad(false);
    failedFresh.failLoad("no");
    EXPECT_EQ(failedFresh.manifest(), std::nullopt);
    EXPECT_TRUE(failedFresh.beginLoad(false));
}

TEST(ModelDownloads, BatchesProgressAndFailures) {
    using Working = ModelDownloads::Working;
    ModelDownloads downloads;
    EXPECT_EQ(downloads.begin({"birdnet", "deepfilternet"}), (ModelDownloads::Batch{0, {"birdnet", "deepfilternet"}}));
    EXPECT_EQ(downloads.items().at("birdnet"),
              ModelDownloads::Item(Working{{ModelInstallPhase::downloading, 0, 0}}));
    EXPECT_EQ(downloads.begin({"birdnet", "clap"}), (ModelDownloads::Batch{1, {"clap"}}));
    EXPECT_EQ(downloads.begin({"birdnet"}), std::nullopt);
    EXPECT_EQ(downloads.workingBatches(), (std::vector<int>{0, 1}));

    const DownloadProgress<ModelInstallPhase> half{ModelInstallPhase::downloading, 5, 10};
    downloads.setProgress(half, "birdnet");
    EXPECT_EQ(downloads.items().at("birdnet"), ModelDownloads::Item(Working{half}));
    downloads.fail("birdnet", "The download was not the size the website promised, so it was thrown away.");
    EXPECT_EQ(downloads.batchOf("birdnet"), std::nullopt);
    EXPECT_FALSE(downloads.allArrived({"birdnet", "clap"}));
    EXPECT_TRUE(downloads.allArrived({"clap", "unknown"}));
    downloads.setProgress(half, "birdnet");
    downloads.setProgress(half, "nobody");
    EXPECT_TRUE(std::holds_alternative<ModelDownloads::Failed>(downloads.items().at("birdnet")));
    EXPECT_FALSE(downloads.items().contains("nobody"));

    downloads.end(0);
    EXPECT_FALSE(downloads.items().contains("deepfilternet"));
    EXPECT_TRUE(downloads.items().contains("birdnet"));
    EXPECT_TRUE(downloads.isWorking());
    downloads.remove("clap");
    downloads.end(1);
    EXPECT_FALSE(downloads.isWorking());

    EXPECT_EQ(downloads.begin({"birdnet"}), (ModelDownloads::Batch{2, {"birdnet"}}));
    EXPECT_EQ(downloads.batchOf("birdnet"), 2);
    EXPECT_EQ(downloads.items().at("birdnet"),
              ModelDownloads::Item(Working{{ModelInstallPhase::downloading, 0, 0}}));
}

}  // namespace
}  // namespace velk
