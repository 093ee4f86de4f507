/*
 * Builds small sample libraries with chosen similarities to an anchor sound and checks which
 * samples KitBuilder offers for each slot of a drum kit, and in what order. KitLibrary turns each
 * wanted cosine into a vector, so a test can work out a candidate's score by hand from sound,
 * loudness and folder. The first sample added is the anchor, which the helpers rely on. One test
 * repeats its calls with the compact KitSamples in place of the records, and another compares a
 * large generated library with a plain full sort. The last test covers KitChoices, which filters a
 * slot's candidates by the user's choices.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Kits/KitBuilder.hpp"
#include "VelkCore/Features/Music/Kits/KitSamples.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {
namespace {

// The defaults make a sample that can be offered: status ok and isLoop false. No loudness is set,
// which scores as a closeness of 0.5, or 0.25 × 0.5 = 0.125 in the total.
SampleRecord kitSample(std::int64_t id, std::optional<std::string> category, std::string relPath,
                       std::int64_t rootID = 1) {
    SampleRecord record{.id = id, .rootID = rootID, .rootPath = "/root" + std::to_string(rootID),
                        .relPath = std::move(relPath), .name = "s", .ext = "wav", .duration = 0.5,
                        .sampleRate = 48000, .channels = 1, .size = 1, .mtime = 0, .status = SampleStatus::ok,
                        .useCount = 0, .cueCount = 0};
    record.category = std::move(category);
    record.isLoop = false;
    return record;
}

// Samples and the cosine each has with the anchor (id 1, along the first axis).
struct KitLibrary {
    // The anchor must be added first, as suggest() passes samples[0] as the anchor. The order also
    // decides ties between equal scores.
    std::vector<SampleRecord> samples;
    std::vector<double> cosines;  // beside samples
    // Ids left out of the index, for samples that are in the library but have no vector yet.
    std::vector<std::int64_t> unindexed;

    void add(SampleRecord record, double cosine) {
        samples.push_back(std::move(record));
        cosines.push_back(cosine);
    }
    // Each vector is (c, √(1 - c²)), which has length 1, so its product with the anchor's (1, 0)
    // is c itself: a cosine of 0.6 gives (0.6, 0.8). The max keeps the root's argument from
    // falling below zero. Skipped samples add neither id nor vector, which keeps the two lists in
    // step but lets index rows differ from positions in samples.
    VectorIndex index() const {
        std::vector<std::int64_t> ids;
        std::vector<float> vectors;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (std::find(unindexed.begin(), unindexed.end(), samples[i].id) != unindexed.end()) continue;
            ids.push_back(samples[i].id);
            vectors.push_back(float(cosines[i]));
            vectors.push_back(float(std::sqrt(std::max(0.0, 1 - cosines[i] * cosines[i]))));
        }
        return VectorIndex(ids, vectors, 2, VectorIndex::Scoring::cosine);
    }
    std::vector<KitSlot> suggest(std::int64_t perSlot = 12) const {
        return KitBuilder::suggest(samples[0], samples, index(), KitBuilder::defaultCategories(), perSlot);
    }
};

// An anchor of the given category and one candidate for every default category.
KitLibrary kitAround(std::optional<std::string> anchorCategory) {
    KitLibrary library;
    library.add(kitSample(1, std::move(anchorCategory), "Drums/Snares/anchor.wav"), 1);
    // Ids count up from 10 in the order of the default categories, so the kick is 10 and the snare
    // 11. They stay clear of the anchor's id 1.
    std::int64_t id = 10;
    for (const auto& category : KitBuilder::defaultCategories())
        library.add(kitSample(id++, category, "Drums/" + category + "/a.wav"), 0.5);
    return library;
}

std::vector<std::string> slotIDs(const std::vector<KitSlot>& slots) {
    std::vector<std::string> ids;
    for (const auto& slot : slots) ids.push_back(slot.id);
    return ids;
}

TEST(KitBuilder, TheAnchorTakesItsCategorysPlaceOrComesFirst) {
    const std::vector<std::string> defaults = KitBuilder::defaultCategories();
    const auto snare = kitAround("Snare").suggest();
    EXPECT_EQ(slotIDs(snare), (std::vector<std::string>{"Kick", "anchor", "Clap", "Hi-hat", "Cymbal", "Tom", "Percussion"}));
    // The anchor's slot holds the anchor alone; the library's other snare, id 11, isn't offered
    // there.
    EXPECT_EQ(snare[1], KitSlot("Snare", {1}, true));
    EXPECT_EQ(snare[1].title, "Snare");
    EXPECT_EQ(snare[0].candidates, (std::vector<std::int64_t>{10}));
    EXPECT_FALSE(snare[0].isAnchor);

    // Bass isn't a default category, so the anchor gets a slot of its own before the seven
    // defaults, which makes eight.
    const auto bass = kitAround("Bass").suggest();
    ASSERT_EQ(bass.size(), 8u);
    EXPECT_EQ(bass[0].id, "anchor");
    EXPECT_EQ(bass[0].title, "Bass");
    const auto bassIDs = slotIDs(bass);
    EXPECT_EQ(std::vector<std::string>(bassIDs.begin() + 1, bassIDs.end()), defaults);

    // An anchor without a category is handled like one outside the defaults, except that the slot
    // has no category and takes the title "Anchor".
    const auto none = kitAround(std::nullopt).suggest();
    ASSERT_EQ(none.size(), 8u);
    EXPECT_EQ(none[0].id, "anchor");
    EXPECT_EQ(none[0].title, "Anchor");
    EXPECT_EQ(none[0].category, std::nullopt);
    EXPECT_EQ(none[0].candidates, (std::vector<std::int64_t>{1}));

    // Without a vector for the anchor there is nothing to compare with, so both calls return
    // nothing at all, not even the anchor's own slot.
    KitLibrary unindexedAnchor = kitAround("Snare");
    unindexedAnchor.unindexed = {1};
    EXPECT_TRUE(unindexedAnchor.suggest().empty());
    EXPECT_TRUE(KitBuilder::anySoundCandidates(unindexedAnchor.samples[0], unindexedAnchor.samples,
                                               unindexedAnchor.index(), 12)
                    .empty());
}

// Gives an empty list when no slot has the id "Kick". That is also the case for an anchor that is
// itself a kick, because its slot's id is "anchor", so callers need an anchor of another category.
std::vector<std::int64_t> kicksOf(const KitLibrary& library) {
    for (const auto& slot : library.suggest())
        if (slot.id == "Kick") return slot.candidates;
    return {};
}

TEST(KitBuilder, SoundLoudnessAndFolderRankTheCandidates) {
    // 0.65 × 0.5 + 0.25 + 0.15 = 0.725 against 0.65 × 0.8 + 0.125 = 0.645.
    KitLibrary closeBy;
    closeBy.add(kitSample(1, "Snare", "Drums/Snares/anchor.wav"), 1);
    closeBy.samples[0].loudnessDB = -12;
    closeBy.add(kitSample(2, "Kick", "Other/far.wav"), 0.8);
    closeBy.add(kitSample(3, "Kick", "Drums/Snares/near.wav"), 0.5);
    closeBy.samples[2].loudnessDB = -12;
    closeBy.add(kitSample(4, "Kick", "Other/far quiet.wav"), 0.8);
    closeBy.samples[3].loudnessDB = -30;  // 12 dB or more apart: no closeness at all
    // Sample 2 has no loudness and keeps the neutral 0.125, while sample 4, 18 dB from the anchor,
    // gets 0 and ends at 0.52. An unknown loudness thus ranks above one known to be far off.
    EXPECT_EQ(kicksOf(closeBy), (std::vector<std::int64_t>{3, 2, 4}));

    // The same top folder of the same added folder: a bonus between 0.06 and
    // 0.10, so it outranks a sample 0.06 / 0.65 nearer in sound but not one
    // 0.10 / 0.65 nearer; the same paths in another added folder get none.
    KitLibrary topFolder;
    topFolder.add(kitSample(1, "Snare", "Drums/Snares/anchor.wav"), 1);
    topFolder.add(kitSample(2, "Kick", "Drums/Kicks/bonus.wav"), 0.5);
    topFolder.add(kitSample(3, "Kick", "Drums/Kicks/much nearer.wav", 2), 0.5 + 0.10 / 0.65);
    topFolder.add(kitSample(4, "Kick", "Drums/Kicks/a little nearer.wav", 2), 0.5 + 0.06 / 0.65);
    topFolder.add(kitSample(5, "Kick", "Drums/Kicks/no bonus.wav", 2), 0.5);
    // The shared 0.125 for loudness aside, sample 3 scores 0.325 + 0.10 = 0.425, sample 4 scores
    // 0.385 and sample 5 scores 0.325. Sample 2 starts from 0.325 as well, and its bonus has to
    // land it between the first two.
    EXPECT_EQ(kicksOf(topFolder), (std::vector<std::int64_t>{3, 2, 4, 5}));

    // An anchor at the top: only the top itself is its folder; no top folder is shared.
    KitLibrary atTop;
    atTop.add(kitSample(1, "Snare", "anchor.wav"), 1);
    atTop.add(kitSample(2, "Kick", "Drums/Kicks/a.wav"), 0.6);
    atTop.add(kitSample(3, "Kick", "Other/b.wav"), 0.61);
    atTop.add(kitSample(4, "Kick", "c.wav"), 0.5);
    // Sample 4 lies at the top beside the anchor and gets the full folder bonus: 0.325 + 0.125 +
    // 0.15 = 0.600. The others get none and follow by sound, with 0.5215 and 0.515.
    EXPECT_EQ(kicksOf(atTop), (std::vector<std::int64_t>{4, 3, 2}));
}

TEST(KitBuilder, TheFolderBonusCountsWhenOnlyAFewAreKept) {
    KitLibrary library;
    library.add(kitSample(1, "Snare", "Drums/Snares/anchor.wav"), 1);
    library.add(kitSample(2, "Kick", "Other/a.wav"), 0.9);           // 0.710
    library.add(kitSample(3, "Kick", "Other/b.wav"), 0.85);          // 0.6775
    library.add(kitSample(4, "Kick", "Drums/Snares/c.wav"), 0.7);    // 0.730
    library.add(kitSample(5, "Kick", "Drums/Kicks/d.wav"), 0.75);    // 0.6925
    library.add(kitSample(6, "Kick", "Drums/Snares/e.wav"), 0.5);    // 0.600
    // By sound alone the order is 2, 3, 5, 4, 6. Sample 4 is fourth there but first by the full
    // score, so cutting the list to perSlot before adding the bonus would lose it in the first
    // three cases.
    const struct {
        std::int64_t perSlot;
        std::vector<std::int64_t> expected;
    } cases[] = {{1, {4}}, {2, {4, 2}}, {3, {4, 2, 5}}, {5, {4, 2, 5, 3, 6}}};
    for (const auto& c : cases) EXPECT_EQ(library.suggest(c.perSlot)[0].candidates, c.expected) << c.perSlot;
}

TEST(KitBuilder, OnlyUsableSamplesAreOffered) {
    KitLibrary library;
    library.add(kitSample(1, "Kick", "Drums/anchor.wav"), 1);
    // The samples that must be left out get a cosine of 0.9, far above the usable ones, so a
    // filter that let one through would put it at the head of the list.
    library.add(kitSample(2, "Kick", "Drums/loop.wav"), 0.9);
    library.samples.back().isLoop = true;
    library.add(kitSample(3, "Kick", "Drums/hidden.wav"), 0.9);
    library.samples.back().hidden = true;
    library.add(kitSample(4, "Kick", "Drums/unindexed.wav"), 0.9);
    library.unindexed = {4};
    library.add(kitSample(5, "Kick", "Drums/pending.wav"), 0.9);
    library.samples.back().status = SampleStatus::pending;
    library.add(kitSample(6, "Kick", "Drums/unknown loop.wav"), 0.2);
    // An unset isLoop counts as usable; a sample is dropped for being a loop when the flag is
    // known to be true.
    library.samples.back().isLoop.reset();
    library.add(kitSample(7, "Snare", "Drums/snare.wav"), 0.1);
    const auto any = KitBuilder::anySoundCandidates(library.samples[0], library.samples, library.index(), 12);
    EXPECT_EQ(any, (std::vector<std::int64_t>{6, 7}));
    KitLibrary asSnare = library;
    // With a kick as the anchor there would be no slot with the id "Kick" to read, so the copy
    // turns the anchor into a snare. The snare with id 7 then has to stay out of the kicks.
    asSnare.samples[0].category = "Snare";
    EXPECT_EQ(kicksOf(asSnare), (std::vector<std::int64_t>{6}));
}

// What each sample's compact row carries: the category that counts, the
// folder within its added folder, and the anchor's folder looked up even
// when the anchor is not among the samples. One KitSamples serves every
// anchor as the records themselves do.
TEST(KitBuilder, KitSamplesCarryTheFieldsThatCount) {
    const auto kick = [](std::int64_t id, std::string path, std::int64_t rootID = 1) {
        return kitSample(id, "Kick", std::move(path), rootID);
    };
    const auto withCategories = [](SampleRecord record, std::optional<std::string> resolved,
                                   std::optional<std::string> manual) {
        record.resolvedCategory = std::move(resolved);
        record.categoryManual = std::move(manual);
        return record;
    };
    // The expected kicks are those for the first sample as the anchor. Leaving that sample out of
    // the offered ones affects neither its place in the index nor its use as the anchor.
    struct Case {
        const char* what;
        std::vector<std::pair<SampleRecord, double>> samples;  // the anchor first
        bool anchorOutside;  // suggest over every sample but the anchor
        std::vector<std::int64_t> kicks;
    };
    // In the first case samples 4 and 5 carry "Kick" in a weaker field, but a stronger one says
    // "Tom", so they drop out. In the third case the shared folder lifts sample 2 to 0.325 + 0.125
    // + 0.15 = 0.600, past the 0.515 of sample 3; in the fourth nobody shares the folder and the
    // nearer sound wins.
    const Case cases[] = {
        {"manual, then resolved, then the plain category",
         {{kitSample(1, "Snare", "Drums/Snares/anchor.wav"), 1},
          {withCategories(kitSample(2, "Snare", "Other/a.wav"), std::nullopt, "Kick"), 0.9},
          {withCategories(kitSample(3, "Tom", "Other/b.wav"), "Kick", std::nullopt), 0.8},
          {withCategories(kick(4, "Other/c.wav"), "Tom", std::nullopt), 0.7},
          {withCategories(kick(5, "Other/d.wav"), "Kick", "Tom"), 0.6},
          {kick(6, "Other/e.wav"), 0.5}},
         false,
         {2, 3, 6}},
        {"the anchor's folder in another added folder is no folder of its",
         {{kitSample(1, "Snare", "Drums/Snares/anchor.wav"), 1},
          {kick(2, "Drums/Snares/a.wav", 2), 0.5},
          {kick(3, "Other/b.wav"), 0.5 + 0.01 / 0.65},
          {kick(4, "Drums/Snares/c.wav"), 0.5}},
         false,
         {4, 3, 2}},
        {"an anchor outside the samples still shares its folder",
         {{kitSample(1, "Snare", "Loose/anchor.wav"), 1}, {kick(2, "Loose/a.wav"), 0.5}, {kick(3, "Other/b.wav"), 0.6}},
         true,
         {2, 3}},
        {"an anchor outside the samples in a folder none of them has",
         {{kitSample(1, "Snare", "Alone/anchor.wav"), 1}, {kick(2, "Loose/a.wav"), 0.5}, {kick(3, "Other/b.wav"), 0.6}},
         true,
         {3, 2}},
    };
    for (const auto& c : cases) {
        KitLibrary library;
        for (const auto& [record, cosine] : c.samples) library.add(record, cosine);
        // Built from the whole library before the anchor is set apart, so an anchor outside the
        // offered samples still has a vector.
        const VectorIndex index = library.index();
        const std::vector<SampleRecord> offered(library.samples.begin() + (c.anchorOutside ? 1 : 0),
                                                library.samples.end());
        // Built once and used with both anchors below, which would show up anything in it that
        // depended on a particular anchor.
        const KitSamples column(offered);
        // The last sample serves as a second anchor to compare the two overloads; the table has
        // expected kicks for the first one alone.
        for (const SampleRecord* anchor : {&library.samples.front(), &library.samples.back()}) {
            const auto slots = KitBuilder::suggest(*anchor, offered, index, KitBuilder::defaultCategories(), 12);
            EXPECT_EQ(KitBuilder::suggest(*anchor, column, index, KitBuilder::defaultCategories(), 12), slots) << c.what;
            EXPECT_EQ(KitBuilder::anySoundCandidates(*anchor, column, index, 12),
                      KitBuilder::anySoundCandidates(*anchor, offered, index, 12))
                << c.what;
            if (anchor == &library.samples.front()) {
                ASSERT_FALSE(slots.empty()) << c.what;
                EXPECT_EQ(slots[0].candidates, c.kicks) << c.what;
            }
        }
    }
}

// Over several scoring chunks, with ties, shared folders in two added
// folders, categories from every field and unusable samples mixed in, each
// slot holds exactly the best by the full score, ties in the collection's order.
TEST(KitBuilder, ALargeCollectionGivesTheBestByFullScore) {
    std::mt19937 generator(7);
    const std::vector<std::string> folders = {"", "Drums", "Drums/Snares", "Drums/Kicks", "Other/Kicks", "Drums//Snares"};
    const std::vector<std::optional<std::string>> categories = {"Kick", "Snare", "Clap", "Tom", std::nullopt};
    KitLibrary library;
    library.add(kitSample(1, "Snare", "Drums/Snares/anchor.wav"), 1);
    library.samples[0].loudnessDB = -12;
    for (std::int64_t id = 2; id <= 5000; ++id) {
        const auto& folder = folders[generator() % folders.size()];
        // The language doesn't fix the order in which these arguments draw from the generator, so
        // the records may differ between compilers. The test holds regardless, because the
        // expected lists are worked out from the records themselves.
        SampleRecord record = kitSample(id, categories[generator() % categories.size()],
                                        (folder.empty() ? "" : folder + "/") + "s.wav", 1 + generator() % 2);
        if (generator() % 4 == 0) record.resolvedCategory = categories[generator() % categories.size()];
        if (generator() % 8 == 0) record.categoryManual = categories[generator() % categories.size()];
        if (generator() % 3 != 0) record.loudnessDB = -24.0 + double(generator() % 25);
        record.hidden = generator() % 20 == 0;
        if (generator() % 20 == 0) record.isLoop = true;
        if (generator() % 20 == 0) record.status = SampleStatus::pending;
        library.add(std::move(record), double(generator() % 50) / 50.0);  // many equal cosines
    }
    const VectorIndex index = library.index();
    // Row 0 is the anchor, as it was added first and no sample is left out of the index. The
    // result is ordered by index row, hence the lookup through index.row below.
    const std::vector<float> cosines = index.scores(index.vector(0));
    const SampleRecord& anchor = library.samples[0];
    const std::string anchorFolder = SampleRecord::folderFor(anchor.relPath);
    // An independent version of the score, against the anchor's -12 dB: a sample at -18 dB is 6 dB
    // away and gets a closeness of 1 - 6/12 = 0.5. The sum is kept in float because equal scores
    // fall back to library order, and a wider type could separate totals that are equal as floats.
    // A negative cosine counts as 0, and the two folder bonuses never add up.
    const auto fullScore = [&](const SampleRecord& sample) {
        const float cosine = cosines[static_cast<std::size_t>(*index.row(sample.id))];
        const float closeness = !sample.loudnessDB ? 0.5f
                                                   : static_cast<float>(1 - std::min(std::fabs(*sample.loudnessDB + 12) /
                                                                                         KitBuilder::loudnessSpanDB,
                                                                                     1.0));
        const float soundAndLoudness =
            KitBuilder::cosineWeight * std::max(cosine, 0.0f) + KitBuilder::loudnessWeight * closeness;
        const std::string folder = SampleRecord::folderFor(sample.relPath);
        float bonus = 0;
        if (sample.rootID == anchor.rootID && folder == anchorFolder) bonus = KitBuilder::sameFolderBonus;
        else if (sample.rootID == anchor.rootID && KitBuilder::topFolder(folder) == "Drums")
            bonus = KitBuilder::sameTopFolderBonus;
        return soundAndLoudness + bonus;
    };
    // Sorts all usable samples and keeps the first 12, the same limit the calls below pass. No
    // category means a sample of any kind. The sort has to be stable, since with just fifty
    // different cosines equal scores are common and must keep the library's order.
    const auto bestOf = [&](const std::optional<std::string>& category) {
        std::vector<std::pair<float, std::int64_t>> scored;
        for (const auto& sample : library.samples)
            if (sample.id != anchor.id && !sample.hidden && sample.isLoop != true && sample.status == SampleStatus::ok &&
                (!category || sample.effectiveCategory() == category))
                scored.emplace_back(fullScore(sample), sample.id);
        std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<std::int64_t> ids;
        for (std::size_t k = 0; k < scored.size() && k < 12; ++k) ids.push_back(scored[k].second);
        return ids;
    };
    // No generated record is a hi-hat, cymbal or percussion sound, so those slots are expected to
    // exist with no candidates.
    for (const auto& slot : KitBuilder::suggest(anchor, library.samples, index, KitBuilder::defaultCategories(), 12))
        if (!slot.isAnchor) {
            EXPECT_EQ(slot.candidates, bestOf(slot.category)) << slot.id;
        }
    EXPECT_EQ(KitBuilder::anySoundCandidates(anchor, library.samples, index, 12), bestOf(std::nullopt));
}

TEST(KitBuilder, EachSlotKeepsAtMostPerSlot) {
    KitLibrary library;
    library.add(kitSample(1, "Snare", "anchor.wav"), 1);
    // Thirty kicks with cosines from 0.02 to 0.31. They lie in the same folder and have no
    // loudness, so sound alone ranks them and the highest id comes first.
    for (std::int64_t id = 2; id < 32; ++id) library.add(kitSample(id, "Kick", "k.wav"), 0.01 * double(id));
    EXPECT_EQ(kicksOf(library).size(), 12u);
    EXPECT_EQ(kicksOf(library).front(), 31);
    EXPECT_EQ(library.suggest(3)[0].candidates, (std::vector<std::int64_t>{31, 30, 29}));
    EXPECT_TRUE(library.suggest(3)[2].candidates.empty());  // no clap in the library
}

TEST(KitBuilder, TopFolderIsTheFirstNonEmptyComponent) {
    EXPECT_EQ(KitBuilder::topFolder("Drums/Kicks/Hard"), "Drums");
    EXPECT_EQ(KitBuilder::topFolder("//Drums/Kicks"), "Drums");
    EXPECT_EQ(KitBuilder::topFolder(""), "");
    EXPECT_EQ(KitBuilder::topFolder("///"), "");
}

// An exclusion belongs to one slot and outlasts a change of source. After 11 is excluded from
// "Kick", it is missing from the any-sound list {20, 11, 21} and still missing when the slot
// returns to its category, while the "Snare" slot goes on offering it.
TEST(KitChoices, ExclusionsAndAnySoundShapeASlotsCandidates) {
    const KitSlot kick("Kick", {10, 11, 12, 13}, false);
    const std::vector<std::int64_t> anySound = {20, 11, 21};
    KitChoices choices;
    EXPECT_EQ(choices.candidates(kick, anySound), kick.candidates);
    choices.exclude(11, "Kick");
    EXPECT_EQ(choices.candidates(kick, anySound), (std::vector<std::int64_t>{10, 12, 13}));
    choices.useAnySound("Kick");
    EXPECT_TRUE(choices.usesAnySound("Kick"));
    EXPECT_EQ(choices.candidates(kick, anySound), (std::vector<std::int64_t>{20, 21}));
    choices.useCategory("Kick");
    EXPECT_FALSE(choices.usesAnySound("Kick"));
    EXPECT_EQ(choices.candidates(kick, anySound), (std::vector<std::int64_t>{10, 12, 13}));
    EXPECT_EQ(choices.candidates(KitSlot("Snare", {11}, false), anySound), (std::vector<std::int64_t>{11}));
}

}  // namespace
}  // namespace velk
