/*
 * Checks with literal inputs and expected strings how the facts about a model pack become the
 * buttons, status line, progress text and red line of its row, and which packs a feature's
 * download prompt names. Most tests walk a table of cases, and the status kind of a case decides
 * which text function it is compared with. The facts join the state on disk, an optional download
 * entry and the size from the list, so a case changes one of them to show which wins. Several
 * tests hold a ScopedICULocale while they compare English texts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/ScopedICULocale.hpp"
#include "VelkStudio/Composition/Settings/ModelPackRowValues.hpp"

namespace velk {
namespace {

namespace PackRow = ModelPackRowValues;
namespace Prompt = ModelPromptValues;
using Progress = DownloadProgress<ModelInstallPhase>;

// Builds the download entry of a pack that is being worked on. The order is phase, bytes so far,
// total; a total of 0 or less means the size is not known, which reads as "Starting…" while
// downloading.
ModelDownloads::Item working(ModelInstallPhase phase, std::int64_t bytes, std::int64_t total) {
    return ModelDownloads::Working{Progress{phase, bytes, total}};
}
ModelDownloads::Item failed(std::string text) { return ModelDownloads::Failed{std::move(text)}; }

// Keeps the titles in their order, so one comparison of vectors checks the number of buttons,
// their order and their wording. Actions and help texts are lost here and have a test of their
// own.
std::vector<std::string> titles(const std::vector<ModelPackButton>& buttons) {
    std::vector<std::string> out;
    for (const auto& button : buttons) out.push_back(button.title);
    return out;
}

// Looks a pack up in the catalog by its id. The reference points into what packs() yields, so it
// lives no longer than that. An unknown id throws with the id in the message, so a renamed pack
// fails the test that asks for it instead of comparing a wrong one.
const ModelPack& packWithID(const std::string& id) {
    for (const auto& pack : ModelCatalog::packs())
        if (pack.id == id) return pack;
    throw std::runtime_error("no pack " + id);
}

TEST(ModelPackRowValues, ButtonsAndStatusFollowTheStateTheEntryAndTheList) {
    // Sizes and words are compared as English text, so the locale has to stay in place until the
    // last case has run.
    test::ScopedICULocale english;
    // Sizes count in powers of ten: 300'000'000 bytes must read "300 MB". With units of 1024 the
    // same number would come out near 286.
    const std::int64_t size = 300'000'000;
    struct Case {
        const char* name;
        ModelPackRowFacts facts;
        std::vector<std::string> buttons;
        ModelPackStatusKind kind;
        std::string status;
    };
    // The facts are filled by position: state, download entry, size from the list, update
    // available, bytes on disk, bytes of kept part files, why the pack is not offered, load
    // problem. Fields left off at the end keep their defaults, so a new field in the middle would
    // shift the meaning of these rows. For the resumed download, 300 MB less the 231 MB kept gives
    // the "69 MB left" of the button.
    const std::vector<Case> cases = {
            {"bundled", {ModelPackBundled{}, {}, size, false, 0}, {}, ModelPackStatusKind::text,
             "Included in this copy of Tessmere"},
            {"missing without a list", {ModelPackMissing{}, {}, std::nullopt, false, 0}, {"Download"},
             ModelPackStatusKind::text, "Not downloaded"},
            {"missing with a list entry", {ModelPackMissing{}, {}, size, false, 0}, {"Download (300 MB)"},
             ModelPackStatusKind::text, "Not downloaded"},
            {"downloaded, disk use not in yet", {ModelPackDownloaded{"1"}, {}, size, false, 0}, {"Remove"},
             ModelPackStatusKind::text, "Downloaded, 0 bytes"},
            {"downloaded", {ModelPackDownloaded{"1"}, {}, size, false, size}, {"Remove"}, ModelPackStatusKind::text,
             "Downloaded, 300 MB"},
            {"downloaded with an update", {ModelPackDownloaded{"1"}, {}, size, true, size}, {"Update", "Remove"},
             ModelPackStatusKind::text, "Downloaded, 300 MB. Update available."},
            {"working", {ModelPackMissing{}, working(ModelInstallPhase::downloading, 0, 0), size, false, 0},
             {"Stop"}, ModelPackStatusKind::progress, "Starting…"},
            {"working on an update", {ModelPackDownloaded{"1"}, working(ModelInstallPhase::installing, 1, 2), size,
                                      true, size},
             {"Stop"}, ModelPackStatusKind::progress, "Installing…"},
            // A failure never takes the place of the buttons: the state decides.
            {"failed and missing", {ModelPackMissing{}, failed("It broke."), size, false, 0}, {"Download (300 MB)"},
             ModelPackStatusKind::failure, "Not downloaded"},
            {"failed update", {ModelPackDownloaded{"1"}, failed("It broke."), size, true, size}, {"Update", "Remove"},
             ModelPackStatusKind::failure, "Downloaded, 300 MB. Update available."},
            // Part files an interrupted download left: said, and resumed from.
            {"missing with kept part files", {ModelPackMissing{}, {}, size, false, 0, 231'000'000},
             {"Resume Download (69 MB left)"}, ModelPackStatusKind::text,
             "Partly downloaded, 231 MB of 300 MB kept to resume"},
            {"kept part files without a list", {ModelPackMissing{}, {}, std::nullopt, false, 0, 231'000'000},
             {"Resume Download"}, ModelPackStatusKind::text, "Partly downloaded, 231 MB kept to resume"},
            {"kept part files while downloading", {ModelPackMissing{}, working(ModelInstallPhase::downloading,
                                                                               231'000'000, size), size, false, 0,
                                                   231'000'000},
             {"Stop"}, ModelPackStatusKind::progress, "231 MB of 300 MB"},
            // A pack this build cannot obtain says so in place of its Download;
            // one put in place by hand is removed as any other.
            {"missing, not offered", {ModelPackMissing{}, {}, std::nullopt, false, 0, 0, "Not offered here."}, {},
             ModelPackStatusKind::text, "Not offered here."},
            {"added by hand, not offered", {ModelPackDownloaded{std::nullopt}, {}, std::nullopt, false, size, 0,
                                            "Not offered here."},
             {"Remove"}, ModelPackStatusKind::text, "Downloaded, 300 MB"},
            // A pack on disk that could not be used says why in red and can
            // still be removed or updated; a missing pack has no such line.
            {"downloaded, did not load", {ModelPackDownloaded{"1"}, {}, size, false, size, 0, std::nullopt,
                                          "config.json is damaged."},
             {"Remove"}, ModelPackStatusKind::failure, "Downloaded, 300 MB"},
            {"update of one that did not load", {ModelPackDownloaded{"1"}, {}, size, true, size, 0, std::nullopt,
                                                 "config.json is damaged."},
             {"Update", "Remove"}, ModelPackStatusKind::failure, "Downloaded, 300 MB. Update available."},
            {"missing, with an old load problem", {ModelPackMissing{}, {}, size, false, 0, 0, std::nullopt,
                                                   "config.json is damaged."},
             {"Download (300 MB)"}, ModelPackStatusKind::text, "Not downloaded"},
            {"updating one that did not load", {ModelPackDownloaded{"1"}, working(ModelInstallPhase::installing, 1, 2),
                                                size, true, size, 0, std::nullopt, "config.json is damaged."},
             {"Stop"}, ModelPackStatusKind::progress, "Installing…"},
    };
    for (const auto& c : cases) {
        // Adds the name of the case to each failure below, since the line number is the same for
        // all of them.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titles(PackRow::buttons(c.facts)), c.buttons);
        EXPECT_EQ(PackRow::statusKind(c.facts), c.kind);
        // The kind picks the text to compare. Failure cases are compared by statusText too: the
        // state is still told beside the red line, whose own words are checked in the next test.
        if (c.kind != ModelPackStatusKind::progress) {
            EXPECT_EQ(PackRow::statusText(c.facts), c.status);
        } else {
            // A case of kind progress must carry a Working entry: the optional is dereferenced
            // without a check, and std::get throws if it holds a Failed one.
            EXPECT_EQ(PackRow::progressText(std::get<ModelDownloads::Working>(*c.facts.item).progress), c.status);
        }
    }
}

// The red line: a failed download wins over a load problem, which stands
// only for a pack on disk.
TEST(ModelPackRowValues, TheFailureLineSaysTheDownloadsFailureElseWhyThePackDidNotLoad) {
    // Has an update and a load problem at once and no download entry, so the load problem is the
    // only thing the red line can tell.
    const ModelPackRowFacts broken{ModelPackDownloaded{"1"}, {}, 10, true, 10, 0, std::nullopt, "config.json is damaged."};
    EXPECT_EQ(PackRow::failureText(broken), "config.json is damaged.");
    // The copy keeps its load problem, so the download's message has to win over it and not merely
    // fill an empty place.
    ModelPackRowFacts updateFailed = broken;
    updateFailed.item = failed("It broke.");
    EXPECT_EQ(PackRow::failureText(updateFailed), "It broke.");
    // The load problem stays in the facts here as well. Only the state changes, which shows that
    // failureText looks at the state and not just at whether a problem is set.
    ModelPackRowFacts removed = broken;
    removed.state = ModelPackMissing{};
    EXPECT_EQ(PackRow::failureText(removed), "");
}

// A note the coordinator keeps: a failed removal is the red line (over a load
// problem, under a failed download); a plain note follows the status; a
// removal or a download under way says only what it does.
TEST(ModelPackRowValues, ANoteIsTheRedLineWhenItIsAFailureElseItFollowsTheStatus) {
    struct Case {
        const char* name;
        std::optional<ModelDownloads::Item> item;
        std::optional<std::string> loadProblem;
        bool removing;
        ModelPackNote note;
        ModelPackStatusKind kind;
        std::string shown;
    };
    // The second member tells a failure from a plain note, and with it whether the text goes to
    // the red line or behind the status.
    const ModelPackNote refused{"Could not remove Listening model: Read-only file system.", true};
    const ModelPackNote tried{"Tried again: it loads afresh at its next use.", false};
    // Expected texts are put together from the notes above, so a change of their wording needs no
    // second edit. In "removing again" the failed note is still set, yet the kind is text: the
    // removal under way hides it.
    const Case cases[] = {
        {"failed removal", std::nullopt, std::nullopt, false, refused, ModelPackStatusKind::failure, refused.text},
        {"failed removal over a load problem", std::nullopt, "config.json is damaged.", false, refused,
         ModelPackStatusKind::failure, refused.text},
        {"a failed download first", failed("It broke."), std::nullopt, false, refused, ModelPackStatusKind::failure,
         "It broke."},
        {"a plain note after the status", std::nullopt, std::nullopt, false, tried, ModelPackStatusKind::text,
         "Downloaded, 10 bytes. " + tried.text},
        {"removing again", std::nullopt, std::nullopt, true, refused, ModelPackStatusKind::text, "Removing…"},
        {"downloading", working(ModelInstallPhase::installing, 5, 10), std::nullopt, false, tried,
         ModelPackStatusKind::progress, "Installing…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same pack: on disk with 10 bytes and no update. That is where
        // "Downloaded, 10 bytes" comes from, and only the entry, load problem, removal and note
        // differ.
        ModelPackRowFacts facts{ModelPackDownloaded{"1"}, c.item, 10, false, 10};
        facts.loadProblem = c.loadProblem;
        facts.removing = c.removing;
        facts.note = c.note;
        EXPECT_EQ(PackRow::statusKind(facts), c.kind);
        // Each kind has its own text function, so a case is compared with the one its row would
        // show. The progress branch reads the entry as Working, which holds for the one case of
        // that kind.
        switch (c.kind) {
        case ModelPackStatusKind::failure: EXPECT_EQ(PackRow::failureText(facts), c.shown); break;
        case ModelPackStatusKind::text: EXPECT_EQ(PackRow::statusText(facts), c.shown); break;
        case ModelPackStatusKind::progress: EXPECT_EQ(PackRow::progressText(std::get<ModelDownloads::Working>(*c.item).progress), c.shown); break;
        }
    }
}

TEST(ModelPackRowValues, ButtonsCarryTheirActionsAndOnlyRemoveExplainsItself) {
    const auto update = PackRow::buttons({ModelPackDownloaded{"1"}, {}, 10, true, 0});
    // Stops the test here if the count is wrong, since the lines below index both buttons.
    ASSERT_EQ(update.size(), 2u);
    EXPECT_EQ(update[0].action, ModelPackAction::update);
    EXPECT_EQ(update[0].help, "");
    EXPECT_EQ(update[1].action, ModelPackAction::remove);
    EXPECT_EQ(update[1].help,
              "Deletes the downloaded files. Your samples and library are unchanged; you can download it again.");
    // at(0) throws on an empty list, so a missing button fails the test instead of reading past
    // the end.
    EXPECT_EQ(PackRow::buttons({ModelPackMissing{}, {}, {}, false, 0}).at(0).action, ModelPackAction::download);
    // Any Working entry leads to Stop, also in the verifying phase and with no byte counts.
    EXPECT_EQ(PackRow::buttons({ModelPackMissing{}, working(ModelInstallPhase::verifying, 0, 0), {}, false, 0})
                      .at(0)
                      .action,
              ModelPackAction::stop);
    // A pack that is missing still shows why its download failed; only a load problem needs the
    // pack on disk.
    EXPECT_EQ(PackRow::failureText({ModelPackMissing{}, failed("No connection."), {}, false, 0}), "No connection.");
    EXPECT_EQ(PackRow::failureText({ModelPackMissing{}, {}, {}, false, 0}), "");
}

// What a pack this build cannot obtain says: on its row, the files to put into
// the models folder; where its feature is used, one sentence.
TEST(ModelPackRowValues, APackThisBuildCannotObtainSaysHowToAddIt) {
    // The sentence that opens each note, and the whole of it when there is no folder to name.
    const std::string first =
            "This copy of Tessmere does not offer this model for download: no public copy of it is named in its list "
            "of models.";
    // Follows the file names and repeats the folder's path as text, so it has to match the path
    // below.
    const std::string how = " into /data/Tessmere/Models, the folder Tessmere looks for models in, and start "
                            "Tessmere again.";
    const std::filesystem::path folder = "/data/Tessmere/Models";
    struct Case {
        const char* id;
        std::optional<std::filesystem::path> folder;
        std::string note;
        std::string brief;
    };
    const Case cases[] = {
        {"deepfilternet", folder, first + " To add it yourself, put DeepFilterNet3.ptpackage" + how,
         "This copy of Tessmere does not offer the noise reduction model for download; Settings > Models says how to "
         "add it."},
        {"birdnet", folder,
         first + " To add it yourself, put BirdNET3.ptpackage, species_labels.txt, BirdNET3Geo.ptpackage, and "
                 "species_geo_labels.txt" + how,
         "This copy of Tessmere does not offer the species model for download; Settings > Models says how to add "
         "it."},
        // No models folder could be made: nowhere to point to.
        {"birdnet", std::nullopt, first,
         "This copy of Tessmere does not offer the species model for download; Settings > Models says how to add "
         "it."},
    };
    // The four file names are joined the English way, with a comma before "and", so the locale
    // must be set before the first note is built.
    test::ScopedICULocale english;
    for (const auto& c : cases) {
        EXPECT_EQ(ModelPackTexts::notOffered(packWithID(c.id), c.folder), c.note) << c.id;
        EXPECT_EQ(ModelPackTexts::notOfferedBrief(packWithID(c.id)), c.brief) << c.id;
    }
}

TEST(ModelPackRowValues, ProgressTextAndBarValue) {
    test::ScopedICULocale english;
    struct Case {
        Progress progress;
        std::string text;
        // No value means that no fraction can be told, which is the case for a total of 0 or -1.
        // It differs from 0.0, a known total with nothing done yet.
        std::optional<double> bar;
    };
    // Only the downloading phase tells bytes in its text, but the bar follows the counts in each
    // phase: verifying 5 of 10 reads "Checking…" and stands at 0.5. For 120 MB of 300 MB the bar
    // is at 0.4.
    const std::vector<Case> cases = {
            {{ModelInstallPhase::verifying, 5, 10}, "Checking…", 0.5},
            {{ModelInstallPhase::installing, 0, 0}, "Installing…", std::nullopt},
            {{ModelInstallPhase::downloading, 0, 0}, "Starting…", std::nullopt},
            {{ModelInstallPhase::downloading, 4, -1}, "Starting…", std::nullopt},
            {{ModelInstallPhase::downloading, 120'000'000, 300'000'000}, "120 MB of 300 MB", 0.4},
            // More bytes than promised never fill the bar past its end.
            {{ModelInstallPhase::downloading, 600, 300}, "600 bytes of 300 bytes", 1.0},
            {{ModelInstallPhase::downloading, 0, 1}, "0 bytes of 1 byte", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PackRow::progressText(c.progress), c.text);
        // Both must have a value or both none; the test stops otherwise, because the line below
        // dereferences the result.
        ASSERT_EQ(PackRow::barValue(c.progress).has_value(), c.bar.has_value());
        if (c.bar) {
            EXPECT_DOUBLE_EQ(*PackRow::barValue(c.progress), *c.bar);
        }
    }
}

TEST(ModelPromptValues, PacksWorkingTitleAndDownload) {
    test::ScopedICULocale english;
    // Take the place of the store: they ignore the pack they are asked about and give the same
    // state for each.
    const auto missing = [](const ModelPack&) { return ModelPackState{ModelPackMissing{}}; };
    const auto downloaded = [](const ModelPack&) { return ModelPackState{ModelPackDownloaded{"1"}}; };

    const auto search = Prompt::packs(ModelFeature::textSearch, false, missing);
    ASSERT_EQ(search.size(), 1u);
    EXPECT_EQ(search[0].id, "clap");
    EXPECT_EQ(Prompt::title(search), "Download Listening model?");
    // Not available: every pack of the feature, whatever the store says.
    EXPECT_EQ(Prompt::packs(ModelFeature::textSearch, false, downloaded).size(), 1u);
    // Available: no pack of it is missing and the list is empty.
    EXPECT_TRUE(Prompt::packs(ModelFeature::textSearch, true, downloaded).empty());
    // Available and still missing a pack: the list names the missing one, so an available feature
    // can prompt as well.
    EXPECT_EQ(Prompt::packs(ModelFeature::noiseReduction, true, missing).at(0).id, "deepfilternet");
    EXPECT_EQ(Prompt::title({packWithID("deepfilternet"), packWithID("birdnet")}),
              "Download Noise reduction model and Species model?");

    const std::map<std::string, ModelDownloads::Item> none;
    // An entry that failed still counts as working below: what matters is that the pack has an
    // entry, not which kind it is.
    const std::map<std::string, ModelDownloads::Item> failedEntry{{"clap", failed("No.")}};
    // An entry of a pack outside the prompt's list must not count, and the search list holds only
    // "clap".
    const std::map<std::string, ModelDownloads::Item> other{{"birdnet", working(ModelInstallPhase::downloading, 0, 0)}};
    EXPECT_FALSE(Prompt::working(search, none));
    EXPECT_TRUE(Prompt::working(search, failedEntry));
    EXPECT_FALSE(Prompt::working(search, other));

    struct Enabled {
        bool working, hasList, offered, enabled;
    };
    // One row where the button is enabled, then one for each condition broken alone: a download
    // under way, no list, a pack not offered.
    for (const auto& c : std::vector<Enabled>{{false, true, true, true},
                                              {true, true, true, false},
                                              {false, false, true, false},
                                              {false, true, false, false}})
        EXPECT_EQ(Prompt::downloadEnabled(c.working, c.hasList, c.offered), c.enabled)
                << c.working << c.hasList << c.offered;

    EXPECT_EQ(PackRow::downloadTitle(std::nullopt), "Download");
    EXPECT_EQ(PackRow::downloadTitle(300'000'000), "Download (300 MB)");
    // Walks the list of all features, so a new one is expected not to reindex until it is added to
    // this condition.
    for (const ModelFeature feature : allModelFeatures)
        EXPECT_EQ(Prompt::reindexes(feature),
                  feature == ModelFeature::listening || feature == ModelFeature::textSearch);
}

// The second argument of failure, like the one of checkEnabled, tells whether a fetch is running.
// An error from the fetch before is held back while it is true, and a new check cannot be started.
TEST(ModelsTabValues, TheFailureShowsOnlyAfterAFetchEnded) {
    EXPECT_EQ(ModelsTabValues::failure(std::string("Offline."), false), "Offline.");
    EXPECT_EQ(ModelsTabValues::failure(std::string("Offline."), true), std::nullopt);
    EXPECT_EQ(ModelsTabValues::failure(std::nullopt, false), std::nullopt);
    EXPECT_TRUE(ModelsTabValues::checkEnabled(false));
    EXPECT_FALSE(ModelsTabValues::checkEnabled(true));
}

}  // namespace
}  // namespace velk
