/*
 * Pins the model catalog's lookups, the file names derived from a pack, the error texts and the
 * first-run wording against fixed tables of inputs and expected results. Lookups go from a file or
 * model name, an id or a feature to a pack, and a miss comes back as an empty optional. The tests
 * share no state, so they can run in any order. Changing a pack, a message or a rounding rule
 * means changing the matching table here.
 */
#include <gtest/gtest.h>

#include "VelkCore/Features/Audio/ML/Packs/ModelAvailability.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelInstallError.hpp"
#include "VelkCore/Support/Text/ByteCountText.hpp"

namespace velk {
namespace {

// Reduces a found pack to its id, so a table row can compare it directly and a miss stays distinct
// from an empty id.
std::optional<std::string> holding(std::string_view name) {
    auto pack = ModelCatalog::packHolding(name);
    return pack ? std::optional(pack->id) : std::nullopt;
}

TEST(ModelCatalog, FindsPacksByFileOrModelName) {
    // Matching is on whole names: "CLAPAudio" is found with or without ".ptpackage", while "CLAP"
    // is only a prefix and "CLAPAudio.pt" has another ending, so both miss.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"CLAPAudio", "clap"},          {"CLAPAudio.ptpackage", "clap"}, {"clap_vocab.json", "clap"},
        {"BirdNET3", "birdnet"},        {"BirdNET3Geo", "birdnet"},      {"DeepFilterNet3", "deepfilternet"},
        {"LanguageModel", "language"},  {"LanguageModel.ptpackage", "language"},
        {"CLAP", std::nullopt},         {"CLAPAudio.pt", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(holding(name), id) << name;
}

TEST(ModelCatalog, LooksUpIdsAndFeaturesExactly) {
    // A pack added to the catalog must be counted here, or the rest of this test does not run.
    ASSERT_EQ(ModelCatalog::packs().size(), 4u);
    EXPECT_TRUE(ModelCatalog::pack("clap"));
    EXPECT_TRUE(ModelCatalog::pack("clap")->isDefault);
    EXPECT_FALSE(ModelCatalog::pack("Clap"));
    // Vector equality also compares order, so reordering the files of a pack fails here.
    EXPECT_EQ(ModelCatalog::pack("birdnet")->files,
              (std::vector<std::string>{"BirdNET3.ptpackage", "species_labels.txt", "BirdNET3Geo.ptpackage",
                                        "species_geo_labels.txt"}));

    auto ids = [](ModelFeature feature) {
        std::vector<std::string> out;
        for (const auto& pack : ModelCatalog::packsFor(feature)) out.push_back(pack.id);
        return out;
    };
    // A second pack serving the same feature would make the list longer and fail the comparison.
    EXPECT_EQ(ids(ModelFeature::textSearch), std::vector<std::string>{"clap"});
    EXPECT_EQ(ids(ModelFeature::species), std::vector<std::string>{"birdnet"});
    // The language model switches on no feature of the prompts: its absence
    // leaves every feature as it was.
    EXPECT_TRUE(ModelCatalog::pack("language")->features.empty());
    EXPECT_FALSE(ModelCatalog::pack("language")->isDefault);

    EXPECT_EQ(modelFeatureFrom("listening"), ModelFeature::listening);
    EXPECT_FALSE(modelFeatureFrom("Listening"));
    // Walks the whole feature list, so a feature whose text does not convert back to it is caught
    // without a row of its own.
    for (ModelFeature feature : allModelFeatures) EXPECT_EQ(modelFeatureFrom(toString(feature)), feature);
    EXPECT_FALSE(withoutModel(ModelFeature::noiseReduction));
    EXPECT_FALSE(withoutModel(ModelFeature::species));
    EXPECT_EQ(withoutModel(ModelFeature::textSearch), "Searching by name still works without it.");
}

TEST(ModelCatalog, CandidatesPutTheCompiledModelFirst) {
    // Order matters to a caller that tries the names in turn: the .ptc comes before the package. A
    // name without the package ending yields only itself.
    EXPECT_EQ(modelFileCandidates("CLAPAudio.ptpackage"),
              (std::vector<std::string>{"CLAPAudio.ptc", "CLAPAudio.ptpackage"}));
    EXPECT_EQ(modelFileCandidates("clap_vocab.json"), std::vector<std::string>{"clap_vocab.json"});
    // The stem gets "-compiled.ptc", which keeps the cache apart from the compiled model
    // CLAPAudio.ptc in the same folder.
    EXPECT_EQ(modelCompileCache("CLAPAudio.ptpackage"), "CLAPAudio-compiled.ptc");
    EXPECT_FALSE(modelCompileCache("clap_vocab.json"));
    // With nothing before the ending there is no stem to build a cache name from.
    EXPECT_FALSE(modelCompileCache(".ptpackage"));
}

TEST(ModelInstallError, ServerRefusedCarriesItsStatus) {
    const auto refused = ModelInstallError::serverRefused(404);
    // what() returns a C string, so the characters are compared; EXPECT_EQ would compare pointers.
    EXPECT_STREQ(refused.what(), "The website did not send the model (error 404). Try again later.");
    EXPECT_EQ(refused, ModelInstallError::serverRefused(404));
    // Both errors are the same case, so the status must take part in equality.
    EXPECT_NE(refused, ModelInstallError::serverRefused(500));
    EXPECT_NE(ModelInstallError(ModelInstallError::Case::offline), refused);
    EXPECT_STREQ(ModelInstallError(ModelInstallError::Case::installFailed).what(),
                 "The model could not be put in place. What was installed before was kept.");
}

TEST(ModelFirstRun, TimeEstimateRoundsUpToWholeMinutes) {
    // The estimate divides by 75,000,000 bytes a minute and rounds up: one byte more than that
    // gives 2 minutes, and 750,000,000 gives 10. Zero and negative sizes are held at 1 minute.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "about 1 minute on a slow connection"},
        {-5, "about 1 minute on a slow connection"},
        {75'000'000, "about 1 minute on a slow connection"},
        {75'000'001, "about 2 minutes on a slow connection"},
        {750'000'000, "about 10 minutes on a slow connection"},
        {75'000'000'000, "about 1,000 minutes on a slow connection"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(ModelFirstRun::timeEstimate(bytes), text) << bytes;
}

TEST(ModelFirstRun, OffersOnlyOnceAndOnlyWhenAsked) {
    // The three low bits of 0 to 7 give each combination of the flags. Only 3, asking and missing
    // but not yet offered, expects true.
    for (int bits = 0; bits < 8; ++bits) {
        const bool asking = bits & 1, missing = bits & 2, offered = bits & 4;
        EXPECT_EQ(ModelFirstRun::shouldOfferListeningModel(asking, missing, offered), asking && missing && !offered);
    }
}

TEST(FileSizeText, DecimalUnitsAsFilesAreShown) {
    // KB shows no decimals, MB up to one and GB up to two, without trailing zeros. Rounding can
    // move to the next unit: 999,600 would be 1000 KB, so it reads 1 MB.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0 bytes"},          {1, "1 byte"},          {999, "999 bytes"},          {1000, "1 KB"},
        {12'345, "12 KB"},       {999'600, "1 MB"},      {75'000'000, "75 MB"},        {1'550'000, "1.6 MB"},
        {123'456'789, "123.5 MB"}, {1'250'000'000, "1.25 GB"}, {4'294'967'296, "4.29 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(fileSizeText(bytes, "en_US"), text) << bytes;
    // The locale changes the decimal separator, here a comma.
    EXPECT_EQ(fileSizeText(1'500'000, "de_DE"), "1,5 MB");
}

}  // namespace
}  // namespace velk
