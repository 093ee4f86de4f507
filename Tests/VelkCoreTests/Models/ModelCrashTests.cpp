/*
 * Kills a child process in the middle of a model load, then checks from the surviving parent how
 * the launch guard treats the marker left on disk. Both tests run the load inside EXPECT_DEATH
 * against a guard folder the parent reads afterwards. They then pass the same source to one
 * helper, which expects a refusal, touches the source and expects the load to succeed.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ModelTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"

namespace velk::test {
namespace {

// After a child died loading `source`: the model is skipped without reaching
// the runtime until the source changes.
void expectSkippedUntilTouched(const ModelLaunchGuard& guard, const fs::path& source, const fs::path& cache,
                               ModelRuntime& retryRuntime, const std::function<std::size_t()>& runtimeCalls) {
    EXPECT_EQ(guard.skippedModels(), std::vector<std::string>{"CLAPAudio"});
    const auto marker = guard.marker("CLAPAudio");
    ASSERT_TRUE(marker);
    EXPECT_NE(marker->session, ModelLaunchGuard::currentSession());
    EXPECT_EQ(marker->source, source.string());

    // The count is taken first because the runtime may have earlier calls; an equal count
    // afterwards shows the refusal came before the runtime was asked.
    const std::size_t before = runtimeCalls();
    try {
        ModelLocator::load("CLAPAudio", {source}, cache, &guard, MLComputeUnits::cpuOnly, {}, retryRuntime);
        ADD_FAILURE() << "a crashed model loaded";
    } catch (const ModelLoadError& error) {
        EXPECT_EQ(error, ModelLoadError::skippedAfterCrash("CLAPAudio"));
    }
    EXPECT_EQ(runtimeCalls(), before);

    // A new date no longer matches the one in the marker, which lifts the skip. The empty loading
    // list then shows that the successful load left no marker of its own.
    touch(source);
    EXPECT_TRUE(ModelLocator::load("CLAPAudio", {source}, cache, &guard, MLComputeUnits::cpuOnly, {}, retryRuntime));
    EXPECT_TRUE(guard.loadingNames().empty());
}

TEST(ModelCrashDeathTest, ACrashInTheRuntimeLeavesItsMarker) {
    // This style runs the test program afresh for the child, so the child has its own session and
    // the parent sees the marker as another launch's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CrashFolder folder;
    const ModelLaunchGuard guard{folder.path() / "guard"};
    const fs::path source = folder.path() / "CLAPAudio.ptc";
    FakeRuntime::makeModel(source, "abort");
    EXPECT_DEATH(
        {
            FakeRuntime runtime;
            ModelLocator::load("CLAPAudio", {source}, folder.path(), &guard, MLComputeUnits::cpuOnly, {}, runtime);
        },
        "");

    FakeRuntime runtime;
    // The model would now load, so a refusal can come from the marker alone.
    FakeRuntime::makeModel(source, "ok");  // the folder's own date is unchanged
    expectSkippedUntilTouched(guard, source, folder.path(), runtime, [&] { return runtime.calls().size(); });
}

TEST(ModelCrashDeathTest, ACrashWhileLibtorchHoldsTheModelLeavesItsMarker) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CrashFolder folder;
    const ModelLaunchGuard guard{folder.path() / "guard"};
    const fs::path source = folder.path() / "CLAPAudio.ptpackage";
    // The child runs this setup again before it reaches the death statement, and then finds the
    // tree already in place.
    if (!fs::exists(source)) copyTree(modelFixture("Tiny.ptpackage"), source);
    EXPECT_DEATH(
        {
            ModelLocator::load("CLAPAudio", {source}, folder.path(), &guard, MLComputeUnits::cpuOnly,
                               [](LoadedModel&) { abortWithoutCore(); });
        },
        "");
    // The child compiled before it died; the retry loads that entry.
    EXPECT_TRUE(fs::exists(folder.path() / "CLAPAudio-compiled.ptc" / "model.pt"));
    // The real runtime has no call counter here, so the count is a constant and the skip is shown
    // by the exception.
    expectSkippedUntilTouched(guard, source, folder.path(), ModelRuntime::torch(), [] { return std::size_t{0}; });
}

}  // namespace
}  // namespace velk::test
