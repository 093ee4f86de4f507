/*
 * Tests how the coordinator loads the model list, downloads and removes packs, refreshes
 * capabilities and offers the listening model, with a scripted source in place of the hub. A
 * typical test scripts the source, calls the coordinator, pumps the host's queue until a flag or
 * callback shows that the background work has ended, and then compares state, status lines and
 * errors. The script must be set before the call that uses it. Tests with several starting points
 * build a fresh host for each, because a host keeps its revision, preferences and messages.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ModelPacksDoubles.hpp"
#include "TestSupport/ReadOnlyFolder.hpp"
#include "TestSupport/TinyLanguageCheckpoint.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelAvailability.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelInstallError.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"
#include "VelkCore/Features/Search/Sentences/Language/LocalLanguageModel.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"

namespace velk::test {

namespace {

// gtest builds a new fixture object for each test, so every test starts with a host, and a folder,
// of its own.
class ModelPacksTest : public testing::Test {
protected:
    ModelState& state() { return host.modelState(); }
    ModelDownloadState& downloads() { return host.modelState().downloads(); }
    ModelPacksCoordinator& packs() { return host.packs(); }

    // Loads the scripted list and waits for it.
    void loadList(ModelManifest manifest) {
        // The answer is set before the load starts, since the fetch may run at once. The load is
        // forced so that a second call in the same test replaces the list; an unforced one would
        // keep the list already loaded.
        host.source->answer(std::move(manifest));
        packs().loadModelList(true);
        ASSERT_TRUE(host.pumpUntil([&] { return !downloads().isLoadingManifest(); }));
    }
    // Downloads and waits for the batch's completion.
    std::optional<bool> download(const std::vector<ModelPack>& list) {
        // Stays empty if the completion never comes, so comparing the result with either true or
        // false fails in that case.
        std::optional<bool> done;
        packs().downloadModels(list, [&](bool all) { done = all; });
        EXPECT_TRUE(host.pumpUntil([&] { return done.has_value(); }));
        return done;
    }
    // How often `observed` notifies while `change` runs.
    static int notificationsDuring(const ObservedBase& observed, const std::function<void()>& change) {
        // Counts what is sent while `change` itself runs. The queue is not pumped here, and the
        // connection ends with this function, so a notification posted for later is not counted.
        int count = 0;
        auto connection = observed.changed().connect([&] { ++count; });
        change();
        return count;
    }

    ModelPacksTestHost host;
    const ModelPack& clap = catalogPack("clap");
    const ModelPack& noise = catalogPack("deepfilternet");
    const ModelPack& species = catalogPack("birdnet");
};

const ObservedBase& observable(const ModelState& state, std::string_view name) {
    // An unknown name throws instead of returning something that never notifies, which would let
    // an expected count of 0 pass by mistake.
    for (const auto& [key, value] : state.observables())
        if (key == name) return *value;
    throw std::logic_error("no observable");
}

}  // namespace

// ---- state ------------------------------------------------------------------

TEST_F(ModelPacksTest, FreshStateHasNoListNoSizeNoUpdateAndNoFallback) {
    EXPECT_FALSE(downloads().manifest());
    // With no list the size of a pack is unknown, which is no value rather than 0. An empty
    // selection needs no entry, so its size is 0 even then.
    EXPECT_FALSE(state().downloadSize({clap}));
    EXPECT_EQ(state().downloadSize({}), 0);
    EXPECT_FALSE(state().updateAvailable(clap));
    EXPECT_FALSE(state().usesFallback());
    EXPECT_EQ(state().title(), "");
    EXPECT_EQ(state().note(), "");
    EXPECT_EQ(downloads().revision(), 0);
}

TEST_F(ModelPacksTest, DownloadSizeNeedsEveryEntryAndSaturates) {
    // The largest value plus 1 does not fit in 64 signed bits. The sum has to stop at
    // 9,223,372,036,854,775,807 instead of wrapping to a negative size.
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    loadList(listOf({entryFor("clap", largest), entryFor("deepfilternet", 1)}));
    EXPECT_EQ(state().downloadSize({clap, noise}), largest);
    EXPECT_EQ(state().downloadSize({noise}), 1);
    // The list has an entry for noise reduction but none for species. One missing entry makes the
    // whole size unknown; the 1 byte that is known is not shown as the total.
    EXPECT_FALSE(state().downloadSize({noise, species}));
}

TEST_F(ModelPacksTest, EqualCapabilitiesAndSkippedNotifyNobodyButTheSamePromptDoes) {
    EXPECT_EQ(notificationsDuring(observable(state(), "capabilities"),
                                  [&] { state().setCapabilities(state().capabilities()); }),
              0);
    // A fresh state has nothing skipped, so setting an empty set is no change.
    EXPECT_EQ(notificationsDuring(observable(state(), "skipped"), [&] { state().setSkipped({}); }), 0);
    const ModelPrompt prompt{"id", ModelFeature::listening, {}};
    // The first call is made outside the count, so the one notification counted below belongs to
    // the equal repeat.
    state().setPrompt(prompt);
    EXPECT_EQ(notificationsDuring(observable(state(), "prompt"), [&] { state().setPrompt(prompt); }), 1);
}

TEST(ModelPacksFolder, AModelsFolderThatCannotBeMadeMakesEveryPackMissing) {
    ModelPacksTestHost host;
    // A plain file already has the folder's name, so no directory can be made at that path.
    std::ofstream(host.dir.path() / "Models") << "a file, not a folder";
    ModelState& state = host.modelState();
    for (const auto& pack : ModelCatalog::packs()) {
        EXPECT_EQ(toString(state.stateOf(pack)), "missing") << pack.id;
        EXPECT_FALSE(state.updateAvailable(pack)) << pack.id;
    }
    for (const auto feature : allModelFeatures) EXPECT_FALSE(state.isAvailable(feature));
    // No availability is given at all here, as opposed to one that reports each pack missing. The
    // next test starts from this condition.
    EXPECT_FALSE(host.packs().modelAvailability());
}

// ---- capabilities and problems ---------------------------------------------

TEST_F(ModelPacksTest, CapabilitiesWithoutAvailabilityAreCheckedAtStartAndLanguageStays) {
    std::ofstream(host.dir.path() / "Models") << "no folder";
    ModelCapabilities before = state().capabilities();
    // A text no check would produce, so finding it afterwards shows that the refresh left the
    // language capability alone.
    before.language = Capability::unavailable("kept");
    state().setCapabilities(before);
    packs().refreshCapabilities(std::nullopt);
    // Read without pumping: these answers are set before refreshCapabilities returns.
    const auto& now = state().capabilities();
    const auto checked = Capability::missing("The models are checked when the app starts.");
    EXPECT_EQ(now.embedding, checked);
    EXPECT_EQ(now.textEncoder, checked);
    EXPECT_EQ(now.species, checked);
    EXPECT_EQ(now.noiseReduction, checked);
    EXPECT_EQ(now.language, Capability::unavailable("kept"));
}

TEST_F(ModelPacksTest, MissingPacksAreNamedAndInstalledOnesAreReady) {
    packs().refreshCapabilities(std::nullopt);
    // No list has been loaded yet, so the names in these sentences do not depend on one.
    EXPECT_EQ(state().capabilities().species, Capability::missing("Download Species model"));
    EXPECT_EQ(state().capabilities().textEncoder, Capability::missing("Download Listening model"));
    loadList(listOf({entryFor("deepfilternet")}));
    ASSERT_EQ(download({noise}), true);
    // Nothing refreshes the capabilities here by hand; the install does it before its completion
    // is called.
    EXPECT_EQ(state().capabilities().noiseReduction,
              Capability::ready(ModelProvider{"deepfilternet", "Noise reduction"}));
}

TEST_F(ModelPacksTest, TheLanguageAnswerArrivesOnTheMainQueue) {
    packs().refreshCapabilities(std::nullopt);
    EXPECT_TRUE(host.pumpUntil([&] {
        // This sentence is what the language capability says before its first check. The wait is
        // for any other answer, which the check below then requires to be something short of
        // ready.
        return state().capabilities().language !=
               Capability::missing("The models are checked when the app starts.");
    }));
    EXPECT_FALSE(state().capabilities().language.isReady());
}

// The install of the language model is followed by a read of its captions'
// and names' fixed instructions in the background, kept in the cache folder:
// the first request reads only its own text.
TEST_F(ModelPacksTest, AnInstalledLanguageModelHasItsInstructionsReadAhead) {
    const std::filesystem::path cache = host.dir.path() / "Cache";
    // Set before the install, as the reading ahead starts from it and must write into the test's
    // folder rather than the user's cache.
    const ScopedEnv cacheFolder("TESSMERE_CACHE_DIR", cache.c_str());
    // Places a tiny checkpoint that can really be opened; without one that loads there would be no
    // instructions to read ahead.
    host.source->placing = [](const std::filesystem::path& path) { writeTinyCheckpoint(path); };
    loadList(listOf({entryFor("language")}));
    ASSERT_EQ(download({catalogPack("language")}), true);
    // Looks at the folder anew on each turn of the pump. The error code keeps a folder that does
    // not exist yet from throwing, so it counts as 0 files.
    const auto kept = [&] {
        std::error_code ec;
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(cache / "language", ec))
            count += entry.path().extension() == ".kv";
        return count;
    };
    EXPECT_TRUE(host.pumpUntil([&] { return kept() == 2; })) << kept() << " of the two requests' files kept";
    EXPECT_TRUE(state().capabilities().language.isReady());
}

TEST_F(ModelPacksTest, AModelProblemShowsOncePerRunAndAgainAfterTryingAgain) {
    packs().reportModelStoppedWorking("model failed", 3);
    packs().reportModelStoppedWorking("model failed", 3);
    const std::string three =
        "The listening model stopped working while indexing (model failed). The samples indexed so far are kept, "
        "and 3 samples wait for the next start of Tessmere. Your files are only read, never moved or changed.";
    // Two equal reports have left one message.
    EXPECT_EQ(host.errors, std::vector<std::string>{three});
    EXPECT_FALSE(host.errorDetail);
    packs().tryModelsAgain();
    packs().reportModelStoppedWorking("model failed", 3);
    // Another count makes another sentence, so this is not held back as a repeat. The messages
    // number 1 after the first pair, 2 after the retry and 3 here.
    packs().reportModelStoppedWorking("model failed", 1);
    ASSERT_EQ(host.errors.size(), 3u);
    EXPECT_EQ(host.errors[1], three);
    // One sample takes the singular, "1 sample waits", where three read "3 samples wait".
    EXPECT_NE(host.errors[2].find("and 1 sample waits for the next start"), std::string::npos);
}

TEST_F(ModelPacksTest, TryingModelsAgainClearsTheSkippedAndScansOnlyWhenIndexingIsQuiet) {
    ModelLaunchGuard::standard().begin("CLAPAudio", host.dir.path() / "Models");
    packs().refreshSkipped();
    // Put into the state by hand, so the empty set below must be the work of tryModelsAgain.
    state().setSkipped({"stale"});
    // Busy indexing holds back the scan alone; the skipped models are cleared all the same.
    host.indexingBusy = true;
    packs().tryModelsAgain();
    EXPECT_TRUE(state().skipped().empty());
    EXPECT_EQ(host.fullScans, 0);
    host.indexingBusy = false;
    packs().tryModelsAgain();
    // The scan refused while busy is not made up for later: two calls give one scan, the one from
    // the second call.
    EXPECT_EQ(host.fullScans, 1);
}

// Try Models Again lets a text encoder's kept failure go; the listening
// model's row says the next use loads it afresh, and a row with nothing
// tried says nothing.
TEST_F(ModelPacksTest, TryingModelsAgainForgetsTheTextEncodersFailureAndSaysSoOnItsRow) {
    host.textEncoderFailed = true;
    packs().tryModelsAgain();
    // The encoder is told to forget on every call, whether or not it had failed, which is why the
    // count reaches 3 at the end. The note needs both a failure and a pack on disk: the first call
    // lacks the pack, the second the failure, and the third has both.
    EXPECT_EQ(host.textEncoderForgets, 1);
    EXPECT_FALSE(packs().note(clap)) << "no pack on disk, nothing to say";

    loadList(listOf({entryFor("clap")}));
    ASSERT_EQ(download({clap}), true);
    host.textEncoderFailed = false;
    packs().tryModelsAgain();
    EXPECT_FALSE(packs().note(clap)) << "nothing had failed";
    host.textEncoderFailed = true;
    packs().tryModelsAgain();
    EXPECT_EQ(host.textEncoderForgets, 3);
    EXPECT_EQ(packs().note(clap), (ModelPackNote{"Tried again: it loads afresh at its next use.", false}));
    EXPECT_FALSE(packs().note(noise));
}

// A language model that failed to open is kept failing; mended (its weights
// untouched), Try Models Again opens it afresh and its row says so.
TEST_F(ModelPacksTest, TryingModelsAgainOpensAMendedLanguageModelAndSaysSoOnItsRow) {
    const ModelPack& language = catalogPack("language");
    // The checkpoint is written straight into the models folder, without an install, so the
    // coordinator first learns of it through refreshCapabilities.
    const std::filesystem::path package = host.dir.path() / "Models" / LocalLanguageModel::packageName;
    writeTinyCheckpoint(package);
    std::string config;
    {
        std::ifstream in(package / "config.json");
        config.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A lone brace is not valid JSON, so opening the model fails at its config while its weights
    // stay as they were.
    std::ofstream(package / "config.json", std::ios::trunc) << "{";
    packs().refreshCapabilities(std::nullopt);
    // The failure must be in place before the config is mended; otherwise the model might first be
    // opened with the good file and there would be nothing to try again.
    ASSERT_TRUE(host.pumpUntil([&] {
        return state().capabilities().language.reason().value_or("").find("could not be loaded") != std::string::npos;
    })) << state().capabilities().language.reason().value_or("ready");

    std::ofstream(package / "config.json", std::ios::trunc) << config;
    packs().tryModelsAgain();
    // The language model answers from the background, so its note has to be waited for, whereas
    // the listening model's note is there as soon as tryModelsAgain returns.
    ASSERT_TRUE(host.pumpUntil([&] { return packs().note(language).has_value(); }));
    EXPECT_EQ(packs().note(language), (ModelPackNote{"Tried again: it loads afresh at its next use.", false}))
            << packs().note(language)->text;
    EXPECT_TRUE(host.pumpUntil([&] { return state().capabilities().language.isReady(); }));
}

// ---- the list ---------------------------------------------------------------

TEST_F(ModelPacksTest, ASecondLoadWithoutForceStartsNothing) {
    host.source->answer(listOf({entryFor("clap")}));
    // Holding the fetch makes the second call arrive while the first is still loading. The third
    // arrives when the list is loaded. Neither may fetch, so the count stays at 1.
    host.source->holdFetches();
    packs().loadModelList(false);
    packs().loadModelList(false);
    EXPECT_TRUE(downloads().isLoadingManifest());
    host.source->release();
    ASSERT_TRUE(host.pumpUntil([&] { return !downloads().isLoadingManifest(); }));
    packs().loadModelList(false);
    EXPECT_EQ(host.source->fetches(), 1);
    EXPECT_TRUE(downloads().manifest());
}

TEST_F(ModelPacksTest, AForcedReloadShowsTheEarlierListAndKeepsItWhenItFails) {
    const ModelManifest first = listOf({entryFor("clap")});
    loadList(first);
    host.source->holdFetches();
    // The refusal is a function that throws, so the fetch fails with the very error a rejected
    // list would give.
    host.source->refuse([] { throw ModelInstallError(ModelInstallError::Case::listNotVerified); });
    packs().loadModelList(true);
    EXPECT_TRUE(downloads().isLoadingManifest());
    // The earlier list stays readable during the reload, and again after it fails, when the error
    // is shown beside it.
    EXPECT_EQ(downloads().manifest(), first);
    host.source->release();
    ASSERT_TRUE(host.pumpUntil([&] { return !downloads().isLoadingManifest(); }));
    EXPECT_EQ(downloads().manifestError(), "The model list could not be checked, so nothing was downloaded.");
    EXPECT_EQ(downloads().manifest(), first);
}

TEST_F(ModelPacksTest, AnUnverifiedFirstListFailsAndNothingCanBeDownloadedFromIt) {
    host.source->refuse([] { throw ModelInstallError(ModelInstallError::Case::listNotVerified); });
    packs().loadModelList(false);
    ASSERT_TRUE(host.pumpUntil([&] { return !downloads().isLoadingManifest(); }));
    EXPECT_EQ(downloads().manifestError(), "The model list could not be checked, so nothing was downloaded.");
    EXPECT_FALSE(downloads().manifest());
    // With no list there is no entry to install from. The batch still completes, with false, and
    // the source is not asked for a single install.
    EXPECT_EQ(download({clap}), false);
    EXPECT_TRUE(host.source->started().empty());
}

TEST_F(ModelPacksTest, ACancelledLoadReturnsToTheEarlierList) {
    const ModelManifest first = listOf({entryFor("clap")});
    loadList(first);
    host.source->refuse([] { throw CancellationError(); });
    packs().loadModelList(true);
    ASSERT_TRUE(host.pumpUntil([&] { return !downloads().isLoadingManifest(); }));
    // The kind of state is checked as well as the list, because a failed reload keeps the earlier
    // list too. Cancelling has to go back to Loaded and leave no error.
    EXPECT_TRUE(std::holds_alternative<ManifestState::Loaded>(downloads().list().value));
    EXPECT_EQ(downloads().manifest(), first);
}

// ---- downloads and removal --------------------------------------------------

TEST_F(ModelPacksTest, DownloadingAWorkingPackStartsNothingAndNeverCompletes) {
    loadList(listOf({entryFor("deepfilternet")}));
    // Keeps the first download working until release(), so the second call is sure to find the
    // pack busy.
    host.source->script("deepfilternet", InstallScript::waitsForRelease);
    packs().downloadModels({noise});
    bool called = false;
    packs().downloadModels({noise}, [&](bool) { called = true; });
    // Released once the install is known to be waiting, so the release cannot come before there is
    // something to release.
    ASSERT_TRUE(host.pumpUntil([&] { return host.source->isHolding(); }));
    host.source->release();
    ASSERT_TRUE(host.pumpUntil([&] { return !downloads().isWorking(); }));
    // The second request is dropped together with its completion: it is called neither at once nor
    // when the first download ends. A caller must not wait for it.
    EXPECT_FALSE(called);
    EXPECT_EQ(host.source->started(), std::vector<std::string>{"deepfilternet"});
}

TEST_F(ModelPacksTest, AFailedPackKeepsItsLineAndTheNextIsStillInstalled) {
    loadList(listOf({entryFor("deepfilternet"), entryFor("birdnet")}));
    host.source->script("deepfilternet", InstallScript::fails);
    // One failure makes the result of the batch false, though the pack after it was installed.
    EXPECT_EQ(download({noise, species}), false);
    const auto& items = downloads().items();
    // What remains is the failed pack's item; the item of an installed pack is taken away.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(std::get<ModelDownloads::Failed>(items.at("deepfilternet")).text,
              "The download did not match its checksum, so it was thrown away and nothing was installed.");
    EXPECT_EQ(toString(state().stateOf(species)), "downloaded");
    // The revision counts successful changes, so two packs with one failure raise it from 0 to 1.
    EXPECT_EQ(downloads().revision(), 1);
    EXPECT_EQ(host.speciesChanges, 1);
    // A species pack is announced through the species change and starts no full scan; that belongs
    // to the listening pack.
    EXPECT_EQ(host.fullScans, 0);
}

TEST_F(ModelPacksTest, CancellingOnePackStopsItsWholeBatchWithoutAFailure) {
    loadList(listOf({entryFor("deepfilternet"), entryFor("birdnet")}));
    host.source->script("deepfilternet", InstallScript::waitsForRelease);
    std::optional<bool> done;
    packs().downloadModels({noise, species}, [&](bool all) { done = all; });
    ASSERT_TRUE(host.pumpUntil([&] { return host.source->isHolding(); }));
    // The pack cancelled is the one still waiting its turn, while noise reduction is the one being
    // held. Both stop, and no release() is needed, because cancelling ends the hold.
    packs().cancelModelDownload(species);
    ASSERT_TRUE(host.pumpUntil([&] { return done.has_value(); }));
    EXPECT_EQ(done, false);
    // A cancelled pack leaves no failed line behind, unlike one whose download went wrong.
    EXPECT_TRUE(downloads().items().empty());
    EXPECT_TRUE(downloads().tasks.empty());
    EXPECT_EQ(host.source->started(), std::vector<std::string>{"deepfilternet"});
    // Nothing was installed, so the revision stays where it was.
    EXPECT_EQ(downloads().revision(), 0);
}

TEST_F(ModelPacksTest, WithoutAListTheInstallFetchesItFirst) {
    // The list arrives without trouble but has no entry for the pack asked for. The failure
    // therefore belongs to the pack's row, and the list itself still counts as loaded.
    host.source->answer(listOf({entryFor("clap")}));
    EXPECT_EQ(download({noise}), false);
    EXPECT_EQ(std::get<ModelDownloads::Failed>(downloads().items().at("deepfilternet")).text,
              "The list of models this copy of Tessmere uses offers no download of this model, so nothing was "
              "downloaded.");
    EXPECT_EQ(host.source->fetches(), 1);
    EXPECT_TRUE(std::holds_alternative<ManifestState::Loaded>(downloads().list().value));
}

TEST_F(ModelPacksTest, ANewListeningPackScansTheLibraryOnlyWhenThereAreFoldersAndQuiet) {
    struct Case {
        bool roots;
        bool busy;
        int scans;
    };
    // A scan needs folders and quiet indexing together: no folders gives 0, folders while busy
    // gives 0, folders while quiet gives 1. The pack is installed in each case.
    for (const Case c : {Case{false, false, 0}, Case{true, true, 0}, Case{true, false, 1}}) {
        ModelPacksTestHost fresh;
        fresh.roots = c.roots;
        fresh.indexingBusy = c.busy;
        // The list is not loaded first; the download fetches it on its own.
        fresh.source->answer(listOf({entryFor("clap")}));
        std::optional<bool> done;
        fresh.packs().downloadModels({clap}, [&](bool all) { done = all; });
        ASSERT_TRUE(fresh.pumpUntil([&] { return done.has_value(); }));
        EXPECT_EQ(done, true);
        EXPECT_EQ(fresh.fullScans, c.scans) << c.roots << c.busy;
        EXPECT_EQ(fresh.speciesChanges, 0);
        EXPECT_EQ(fresh.statusLines, std::vector<std::string>{"Listening model is installed."});
    }
}

TEST_F(ModelPacksTest, InstallAndRemovalEachRaiseTheRevisionAndSayIt) {
    loadList(listOf({entryFor("clap")}));
    ASSERT_EQ(download({clap}), true);
    EXPECT_EQ(downloads().revision(), 1);
    EXPECT_TRUE(state().isAvailable(ModelFeature::textSearch));
    // Removal works in the background and has no completion to pass, so isRemoving() is what tells
    // that it has ended.
    packs().removeModel(clap);
    ASSERT_TRUE(host.pumpUntil([&] { return !packs().isRemoving(); }));
    // The install raised the revision to 1 and the removal raises it again. Nothing else here asks
    // for a refresh, so the capability below is renewed by the removal.
    EXPECT_EQ(downloads().revision(), 2);
    EXPECT_EQ(toString(state().stateOf(clap)), "missing");
    EXPECT_EQ(state().capabilities().textEncoder, Capability::missing("Download Listening model"));
    EXPECT_EQ(host.statusLines, (std::vector<std::string>{
                                    "Listening model is installed.",
                                    "Listening model was removed. Your samples and library are unchanged."}));
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(ModelPacksTest, APartialRemovalSaysSoAndStillRefreshesEveryReader) {
    loadList(listOf({entryFor("clap")}));
    ASSERT_EQ(download({clap}), true);
    // Set after the install, as it changes how the next removal ends.
    host.source->removalLeavesFiles = true;
    packs().removeModel(clap);
    ASSERT_TRUE(host.pumpUntil([&] { return !packs().isRemoving(); }));
    EXPECT_EQ(host.errors, std::vector<std::string>{"Could not remove Listening model."});
    ASSERT_TRUE(host.errorDetail);
    EXPECT_NE(host.errorDetail->find("These files remain: "), std::string::npos);
    // Some files are gone even though the removal did not finish, so the revision rises as for a
    // complete one and the capabilities are read again.
    EXPECT_EQ(downloads().revision(), 2);
    EXPECT_EQ(state().capabilities().embedding, Capability::missing("Download Listening model"));
    // The one line is from the install; a partial removal must not be reported as done.
    EXPECT_EQ(host.statusLines, std::vector<std::string>{"Listening model is installed."});
}

// A removal that fails for real leaves a sentence on the pack's row that
// names the cause, whether the failure is one of ours or the file system's.
TEST_F(ModelPacksTest, ARemovalThatFailsForRealSaysWhyOnItsRow) {
    // Each case gives a way to break the folder and the words the row must then contain. The guard
    // is passed in from outside so that the folder stays read-only after breakFolder returns.
    struct Case {
        const char* name;
        // Breaks the models folder; false when this machine cannot.
        std::function<bool(const std::filesystem::path&, std::optional<ReadOnlyFolder>&)> breakFolder;
        // What the row's sentence names, in the models folder `models`.
        std::function<std::string(const std::filesystem::path&)> cause;
    };
    const Case cases[] = {
        {"a read-only models folder",
         [](const std::filesystem::path& models, std::optional<ReadOnlyFolder>& readOnly) {
             readOnly.emplace(models);
             return readOnly->mounted();
         },
         [](const std::filesystem::path&) { return std::string("These files remain: "); }},
        {"a record of versions that is a folder",
         [](const std::filesystem::path& models, std::optional<ReadOnlyFolder>&) {
             // A folder takes the place of the record file. It holds another folder, so it is not
             // empty and a plain remove cannot clear it away.
             const auto record = models / "installed-models.json";
             std::filesystem::remove(record);
             std::filesystem::create_directories(record / "inside");
             return true;
         },
         [](const std::filesystem::path& models) { return "Is a directory (in " + models.string() + ")"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPacksTestHost fresh;
        fresh.source->answer(listOf({entryFor("clap")}));
        std::optional<bool> done;
        fresh.packs().downloadModels({clap}, [&](bool all) { done = all; });
        ASSERT_TRUE(fresh.pumpUntil([&] { return done.has_value(); }));
        // Declared after the host, so it is destroyed first and the folder can be written again by
        // the time the host's own folder goes.
        std::optional<ReadOnlyFolder> readOnly;
        if (!c.breakFolder(fresh.dir.path() / "Models", readOnly)) {
            std::cout << "skipped: " << ReadOnlyFolder::cannotMount << "\n";
            // Leaves out this case and goes on with the next; a gtest skip would end the whole
            // test.
            continue;
        }
        // No note before the removal, so the one read afterwards comes from its failure.
        EXPECT_FALSE(fresh.packs().note(clap));
        fresh.packs().removeModel(clap);
        ASSERT_TRUE(fresh.pumpUntil([&] { return !fresh.packs().isRemoving(); }));
        const auto note = fresh.packs().note(clap);
        ASSERT_TRUE(note);
        EXPECT_TRUE(note->failure);
        EXPECT_TRUE(note->text.starts_with("Could not remove Listening model: ")) << note->text;
        EXPECT_NE(note->text.find(c.cause(fresh.dir.path() / "Models")), std::string::npos) << note->text;
        EXPECT_TRUE(fresh.statusLines.size() == 1) << "no removal is claimed";
        // Makes the folder writable again before the second try. In the other case the guard is
        // empty and this does nothing.
        readOnly.reset();
        // The next removal that works clears the sentence.
        std::filesystem::remove_all(fresh.dir.path() / "Models" / "installed-models.json");
        // The record of versions is gone by now, whether it was a file or a folder. The removal
        // must work without it and take the old note away.
        fresh.packs().removeModel(clap);
        ASSERT_TRUE(fresh.pumpUntil([&] { return !fresh.packs().isRemoving(); }));
        EXPECT_FALSE(fresh.packs().note(clap)) << fresh.packs().note(clap)->text;
    }
}

TEST_F(ModelPacksTest, AnUpdateIsAnyVersionDifferenceFromTheList) {
    loadList(listOf({entryFor("clap", 1000, "1")}));
    ASSERT_EQ(download({clap}), true);
    EXPECT_FALSE(state().updateAvailable(clap));
    // Version 1 is installed and the list now names 0.9. Versions are compared for being
    // different, not for being newer, so a lower one counts as an update too.
    loadList(listOf({entryFor("clap", 1000, "0.9")}));
    EXPECT_TRUE(state().updateAvailable(clap));
}

// ---- the offer and the way to the models ------------------------------------

TEST_F(ModelPacksTest, TheOfferComesOnlyWhenTheUserAsksWhatTheModelServes) {
    struct Case {
        const char* name;
        std::string search;
        bool example;
        bool welcome;
        bool offered;
    };
    // Blank text counts as no question, unless the search is by example, which needs no words. An
    // open welcome holds the offer back even for a real description.
    const Case cases[] = {
        {"spaces", "  \t ", false, false, false},
        {"spaces, by example", "  ", true, false, true},
        {"a description", "warm pad", false, false, true},
        {"welcome open", "warm pad", false, true, false},
    };
    for (const auto& c : cases) {
        ModelPacksTestHost fresh;
        fresh.search = c.search;
        fresh.exampleSearch = c.example;
        fresh.welcomeOpen = c.welcome;
        fresh.packs().offerListeningModelIfWanted();
        EXPECT_EQ(fresh.offerVisible, c.offered) << c.name;
        // The flag that the user was asked is stored together with the offer, so a case without an
        // offer must not use it up. A missing key reads as false.
        EXPECT_EQ(fresh.preferences().boolValue(ModelFirstRun::askedKey).value_or(false), c.offered) << c.name;
        // Making the offer also starts loading the list, from which the offer's text gets its
        // size.
        EXPECT_EQ(fresh.modelState().downloads().isLoadingManifest(), c.offered) << c.name;
    }
}

TEST_F(ModelPacksTest, TheOfferIsMadeOnceAndAfterTheWelcomeCloses) {
    host.search = "warm pad";
    host.welcomeOpen = true;
    // Held back by the welcome, this call does not count as the one offer, so the next call can
    // still make it.
    packs().offerListeningModelIfWanted();
    EXPECT_FALSE(host.offerVisible);
    host.welcomeOpen = false;
    packs().offerListeningModelIfWanted();
    EXPECT_TRUE(host.offerVisible);
    // Takes the offer down by hand, with the model still missing. The last call must find that the
    // user was already asked and leave it down.
    host.offerVisible = false;
    packs().offerListeningModelIfWanted();
    EXPECT_FALSE(host.offerVisible);
}

TEST_F(ModelPacksTest, NoOfferWithTheModelInstalledAndNoFlagInASnapshotRun) {
    loadList(listOf({entryFor("clap")}));
    ASSERT_EQ(download({clap}), true);
    host.search = "warm pad";
    packs().offerListeningModelIfWanted();
    EXPECT_FALSE(host.offerVisible);
    // Checks that the key is absent, not merely false: with the model installed the question was
    // not put, so nothing is written.
    EXPECT_FALSE(host.preferences().contains(ModelFirstRun::askedKey));

    ModelPacksTestHost snapshot;
    snapshot.snapshotRun = true;
    snapshot.search = "warm pad";
    snapshot.packs().offerListeningModelIfWanted();
    // A snapshot run shows the offer like any other run but leaves the preferences as they were.
    EXPECT_TRUE(snapshot.offerVisible);
    EXPECT_FALSE(snapshot.preferences().contains(ModelFirstRun::askedKey));
}

TEST_F(ModelPacksTest, TheOfferNamesItsSizeOnceTheListArrives) {
    EXPECT_EQ(packs().listeningModelOfferText(),
              "Searching by description needs the listening model, which is not on this computer yet.");
    // 300,000,000 bytes are shown as 300 MB, so a megabyte is a million bytes here. Four minutes
    // for that is about 1.25 million bytes a second.
    loadList(listOf({entryFor("clap", 300'000'000)}));
    EXPECT_EQ(packs().listeningModelOfferText(),
              "Searching by description needs the listening model: 300 MB, about 4 minutes on a slow connection.");
}

TEST_F(ModelPacksTest, DownloadFromTheOfferPromptsUnlessTheModelArrivedMeanwhile) {
    host.offerVisible = true;
    packs().downloadListeningModel();
    EXPECT_FALSE(host.offerVisible);
    ASSERT_TRUE(state().prompt());
    EXPECT_EQ(state().prompt()->feature, ModelFeature::textSearch);
    // Clears the first prompt so that finding none at the end shows that the second call raised
    // none.
    state().setPrompt(std::nullopt);

    loadList(listOf({entryFor("clap")}));
    ASSERT_EQ(download({clap}), true);
    host.offerVisible = true;
    // The model is installed by now, so the offer is put away and there is nothing left to ask.
    packs().downloadListeningModel();
    EXPECT_FALSE(host.offerVisible);
    EXPECT_FALSE(state().prompt());
}

// However the listening model comes, the offer above the results goes with
// its arrival, not at the next start; and it stays while the model is not there.
TEST_F(ModelPacksTest, TheOfferGoesOnEveryRoadTheListeningModelArrivesBy) {
    struct Road {
        const char* name;
        std::function<void(ModelPacksTestHost&, const ModelPack&)> take;
    };
    // Serves as a road of its own and as the second half of the first road. It returns nothing, as
    // ASSERT macros require, and a failed one leaves this lambda, not the test.
    const auto install = [](ModelPacksTestHost& fresh, const ModelPack& pack) {
        std::optional<bool> done;
        fresh.packs().downloadModels({pack}, [&](bool all) { done = all; });
        ASSERT_TRUE(fresh.pumpUntil([&] { return done.has_value(); }));
        ASSERT_EQ(done, true);
    };
    const Road roads[] = {
        {"its own Download, then the prompt's install",
         [&](ModelPacksTestHost& fresh, const ModelPack& pack) {
             fresh.packs().downloadListeningModel();
             ASSERT_TRUE(fresh.modelState().prompt());
             install(fresh, pack);
         }},
        {"Settings > Models", install},
        {"Try Models Again after a copy into the models folder",
         [](ModelPacksTestHost& fresh, const ModelPack& pack) {
             // Puts the files in place without an install, so nothing is announced and the
             // coordinator has to find the pack by itself.
             fresh.source->copyIn(pack);
             fresh.packs().tryModelsAgain();
         }},
        {"a start or a re-check that finds a copied pack",
         [](ModelPacksTestHost& fresh, const ModelPack& pack) {
             fresh.source->copyIn(pack);
             // What the library's opening and the indexing's re-check call.
             fresh.packs().refreshCapabilities(std::nullopt);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        ModelPacksTestHost fresh;
        fresh.source->answer(listOf({entryFor("clap")}));
        fresh.search = "warm pad";
        fresh.packs().offerListeningModelIfWanted(true);
        // Making the offer began a load of the list. It is left to finish first, so that what
        // happens to the offer later comes from the road taken.
        ASSERT_TRUE(fresh.pumpUntil([&] { return !fresh.modelState().downloads().isLoadingManifest(); }));
        ASSERT_TRUE(fresh.offerVisible);
        // Nothing arrived yet: asking again leaves the offer up.
        fresh.packs().refreshCapabilities(std::nullopt);
        ASSERT_TRUE(fresh.offerVisible);
        road.take(fresh, clap);
        EXPECT_TRUE(fresh.modelState().isAvailable(ModelFeature::textSearch));
        // Checked without more pumping: the offer has to be gone by the time the road's last call
        // or completion is through.
        EXPECT_FALSE(fresh.offerVisible);
    }
}

// A pack the source can never give raises no download offer: the status line
// says why. Packs it can give, and a withheld pack put in place by hand, are
// as before.
TEST_F(ModelPacksTest, APackTheSourceCannotGiveRaisesNoOfferAndSaysWhy) {
    // Narrows what the source is said to offer to the listening pack; the feature checks below ask
    // through this function.
    state().offered = [](const ModelPack& pack) { return pack.id == "clap"; };
    EXPECT_EQ(state().unobtainable(ModelFeature::noiseReduction), noise);
    EXPECT_EQ(state().unobtainable(ModelFeature::species), species);
    EXPECT_EQ(state().unobtainable(ModelFeature::textSearch), std::nullopt);

    int runs = 0;
    // No prompt is raised, so the continuation has nothing to wait for. It must be dropped rather
    // than run, as the count of 0 at the end shows.
    packs().prompt(ModelFeature::noiseReduction, [&] { ++runs; });
    EXPECT_FALSE(state().prompt());
    ASSERT_EQ(host.statusLines.size(), 1u);
    EXPECT_EQ(host.statusLines[0], "This copy of Tessmere does not offer the noise reduction model for download; "
                                   "Settings > Models says how to add it.");
    packs().prompt(ModelFeature::textSearch);
    ASSERT_TRUE(state().prompt());
    EXPECT_EQ(state().prompt()->feature, ModelFeature::textSearch);

    // Directories are made under the names of the pack's files. That is enough for the pack to
    // count as present, so contents are not looked at here.
    for (const std::string& file : noise.files) std::filesystem::create_directories(host.dir.path() / "Models" / file);
    // The files were put there without an install, so the revision is raised by hand, as an
    // install would do, to have the packs on disk looked at again.
    downloads().raiseRevision();
    EXPECT_EQ(state().unobtainable(ModelFeature::noiseReduction), std::nullopt);
    EXPECT_EQ(runs, 0);
}

TEST_F(ModelPacksTest, FinishingAPromptRunsItsContinuationOnlyAfterADownload) {
    int runs = 0;
    packs().prompt(ModelFeature::listening, [&] { ++runs; });
    // Closing without a download discards the continuation, so it cannot run with a later prompt.
    packs().finishModelPrompt(false);
    EXPECT_FALSE(state().prompt());
    EXPECT_EQ(runs, 0);
    packs().prompt(ModelFeature::listening, [&] { ++runs; });
    const std::string first = state().prompt()->id;
    packs().finishModelPrompt(true);
    // The first finish used up the continuation and the prompt, so the second finds nothing to run
    // and the count stays at 1.
    packs().finishModelPrompt(true);
    EXPECT_EQ(runs, 1);
    packs().prompt(ModelFeature::listening);
    // Each prompt gets an id of its own, even for the same feature, so a new request can be told
    // from the one before.
    EXPECT_NE(state().prompt()->id, first);
}

TEST_F(ModelPacksTest, SettingsOpenOnTheirTabAndTheModelsFolderIsMadeToBeShown) {
    packs().openSettings(SettingsTab::models);
    EXPECT_EQ(host.preferences().string("settings.tab"), "models");
    EXPECT_EQ(host.platform_.settingsWindowsShown, 1);
    const auto folder = host.dir.path() / "Models";
    // Shows that the folder is made by the reveal itself and was not there already from an earlier
    // call.
    ASSERT_FALSE(std::filesystem::exists(folder));
    packs().revealModelsFolder();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // One request to show files, holding one path: the models folder itself, not what is in it.
    EXPECT_EQ(host.platform_.shownFiles, std::vector<std::vector<std::filesystem::path>>{{folder}});
}

}  // namespace velk::test
