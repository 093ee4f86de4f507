/*
 * Checks how the samples of a library become the rows of a contribution batch: which are eligible,
 * what label and hash they carry, how they are paged, and how the batch is written as JSON and
 * read back. The library tests add samples through the fixture and then ask for candidates,
 * handing the last id of one page on as the start of the next. The later groups build rows by hand
 * and need no library. A label comes from a choice made by hand, from the folder or from the file
 * name; the automatic category travels beside it and never takes its place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ContributionLibrary.hpp"
#include "VelkCore/Features/App/Contribution/ModelContribution.hpp"
#include "VelkCore/Features/Library/Export/TrainingExport.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/CategoryResolver.hpp"

namespace velk::test::contribution {
namespace {

using Source = ContributionCategorySource;

// Four bytes a value, in memory order, which is the form a row's embedding takes: 1.0f becomes 00
// 00 80 3F and -2.0f becomes 00 00 00 C0.
std::vector<std::uint8_t> floatBytes(const std::vector<float>& values) {
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());  // the test machines are little-endian
    return bytes;
}

// The label a shared row should carry.
struct Label {
    // Absent means that no category is shared. An empty string is a different value: it is still a
    // choice made by hand, as the row of one/h.wav shows.
    std::optional<std::string> category;
    std::optional<Source> source;
    // Absent means that no moods were chosen, while an empty list says that the choice was "none".
    // The two must stay apart, since they hash and encode differently.
    std::optional<std::vector<std::string>> moods;
    // Compares all three parts at once, and keeps an absent value unequal to an empty one.
    bool operator==(const Label&) const = default;
};

// Leaves out the automatic category and its confidence, which are no part of the label; the tests
// compare those two on their own.
Label labelOf(const ContributionRow& row) { return {row.categoryManual, row.categorySource, row.moodsManual}; }

// The base supplies the open store, its connection, the model tag and add(), which inserts a
// sample and returns its id. What is added here is the reading of whole libraries and the catching
// of a failed page.
class ModelContributionTest : public ContributionLibrary {
protected:
    // Every candidate from after-id 0 on, asked for `limit` at a time.
    std::vector<ContributionCandidate> allPages(std::int64_t limit) {
        // Stops at the first empty page and not at a short one, so a short page in the middle
        // could not hide later rows. With 8 eligible samples and a limit of 3 the pages hold 3, 3,
        // 2 and 0.
        std::vector<ContributionCandidate> all;
        std::int64_t after = 0;
        while (true) {
            const auto page = ModelContribution::candidates(*store, after, limit);
            // An EXPECT, since the fatal ASSERT macros return without a value and so cannot be
            // used in a function that returns one.
            EXPECT_LE(std::int64_t(page.size()), limit);
            if (page.empty()) return all;
            all.insert(all.end(), page.begin(), page.end());
            // The loop ends only because ids ascend within a page and the next page starts after
            // the last of them; a page that began at this id again would repeat forever.
            after = page.back().sampleID;
        }
    }

    template <class Thrown>
    std::string pageFailure() {
        // Catches the named error type alone. An error of another type passes through and fails
        // the test, and a page that succeeds gives a text that matches none of the expected
        // messages.
        try {
            ModelContribution::candidates(*store, 0, ModelContribution::batchSize);
        } catch (const Thrown& error) {
            return error.what();
        }
        return "no error";
    }
};

// Every kind of row the library holds, with whether it may be shared.
const std::vector<SharedSample> mixedLibrary = {
    {.relPath = "one/a.wav", .manual = "Kick", .moods = "warm\x1F" "dark", .automatic = "Snare", .confidence = 0.5},
    {.relPath = "one/b.wav", .moods = "warm\x1F" "dark"},
    {.relPath = "one/c.wav", .moods = ""},
    {.relPath = "Drums/Kick/x.wav", .automatic = "Clap"},
    {.relPath = "Snare 02.wav"},
    {.relPath = "misc/thing.wav", .automatic = "Kick", .confidence = 0.9},
    {.relPath = "one/d.wav", .manual = "Kick", .version = "laion-clap-htsat-v1"},
    {.relPath = "card/e.wav", .manual = "Kick", .transient = true},
    {.relPath = "one/f.wav", .manual = "Kick", .status = "pending"},
    {.relPath = "long/take.wav", .manual = "Kick", .duration = 301},
    {.relPath = "long/regular.wav", .manual = "Kick", .duration = 301, .regular = true},
    {.relPath = "one/g.wav", .manual = "Field recording"},
    {.relPath = "Drums/Kick/y.wav", .moods = "bright"},
    {.relPath = "one/h.wav", .manual = ""},
};

TEST_F(ModelContributionTest, EligibleSamplesAreWhatABruteForceFilterFinds) {
    // Filled in the order of insertion, so the later comparison of id lists also checks that
    // candidates come in ascending id order, without gaps or repeats.
    std::vector<std::int64_t> expected;
    for (const SharedSample& sample : mixedLibrary) {
        const std::int64_t id = add(sample);
        const bool processed = sample.status == "ok" && !sample.version && !sample.transient;
        // A duration of 300 or more counts as a field recording unless the sample is marked
        // regular, so long/take.wav is out and long/regular.wav is in, both at 301. The category
        // chosen by hand excludes a sample whatever its length.
        const bool fieldRecording =
            (!sample.regular && sample.duration >= 300) ||
            sample.manual == std::optional<std::string>("Field recording");
        // Tests whether a value is present, not whether it has any text: empty moods and an empty
        // manual category both count as labels. An automatic category is not asked about, which is
        // why misc/thing.wav stays out even at a confidence of 0.9.
        const bool labelled = sample.manual || sample.moods ||
                              CategoryResolver::folderCategory(SampleRecord::folderFor(sample.relPath)) ||
                              CategoryResolver::nameCategory(SampleNames::baseName(sample.relPath));
        if (processed && !fieldRecording && labelled) expected.push_back(id);
    }
    // Guards the filter above: if the rows or the resolver changed, two equally wrong lists might
    // otherwise still agree.
    ASSERT_EQ(expected.size(), 8u);

    EXPECT_EQ(ModelContribution::eligibleCount(*store), 8);
    // The count can also run on a connection the caller passes in. The temporary from readDB()
    // lives until the end of this full expression, so the pointer taken from it is valid for the
    // call.
    EXPECT_EQ(ModelContribution::eligibleCount(*store, store->readDB().get()), 8);
    // The limits cover the edges of paging over 8 rows: 1 and 2 divide them evenly, 3 and 7 leave
    // a short last page of 2 and 1, and 1000 takes them all at once.
    for (const std::int64_t limit : {1, 2, 3, 7, 1000}) {
        std::vector<std::int64_t> ids;
        for (const auto& candidate : allPages(limit)) {
            ids.push_back(candidate.sampleID);
            EXPECT_EQ(candidate.contentHash, ModelContribution::contentHash(candidate.row, tag));
            // Sixteen bytes are four floats of four bytes, the width of the fixture's samples when
            // none is given.
            EXPECT_EQ(candidate.row.embedding.size(), 16u);
        }
        EXPECT_EQ(ids, expected) << "limit " << limit;
    }
}

TEST_F(ModelContributionTest, RowsCarryTheLabelTheyWillShare) {
    std::map<std::string, std::int64_t> ids;
    for (const SharedSample& sample : mixedLibrary) ids[sample.relPath] = add(sample);
    // One expected row, found again by its path. The automatic values stand outside the label
    // because they are carried along even when the label comes from elsewhere: Drums/Kick/x.wav
    // shares Kick from its folder and still reports Clap as automatic.
    struct Case {
        std::string relPath;
        Label label;
        std::optional<std::string> automatic;
        std::optional<double> confidence;
    };
    // Moods are stored joined by 0x1F and come out split and sorted, so warm, dark is expected as
    // dark, warm. Category and source are both set or both absent, and moods may stand alone, as
    // for one/b.wav.
    const std::vector<Case> cases = {
        {"one/a.wav", {"Kick", Source::manual, std::vector<std::string>{"dark", "warm"}}, "Snare", 0.5},
        {"one/b.wav", {std::nullopt, std::nullopt, std::vector<std::string>{"dark", "warm"}}, {}, {}},
        {"one/c.wav", {std::nullopt, std::nullopt, std::vector<std::string>{}}, {}, {}},
        {"Drums/Kick/x.wav", {"Kick", Source::folder, std::nullopt}, "Clap", {}},
        {"Snare 02.wav", {"Snare", Source::name, std::nullopt}, {}, {}},
        {"Drums/Kick/y.wav", {"Kick", Source::folder, std::vector<std::string>{"bright"}}, {}, {}},
        {"long/regular.wav", {"Kick", Source::manual, std::nullopt}, {}, {}},
        {"one/h.wav", {"", Source::manual, std::nullopt}, {}, {}},
    };
    const auto page = ModelContribution::candidates(*store, 0, 1000);
    // Equal sizes, together with a match for each case below, rule out extra rows that no case
    // names.
    ASSERT_EQ(page.size(), cases.size());
    for (const Case& c : cases) {
        const auto row = std::find_if(page.begin(), page.end(), [&](const ContributionCandidate& candidate) {
            return candidate.sampleID == ids.at(c.relPath);
        });
        // Must be fatal: the lines after it dereference the iterator.
        ASSERT_NE(row, page.end()) << c.relPath;
        EXPECT_EQ(labelOf(row->row), c.label) << c.relPath;
        EXPECT_EQ(row->row.categoryAutomatic, c.automatic) << c.relPath;
        EXPECT_EQ(row->row.categoryConfidence, c.confidence) << c.relPath;
    }
}

TEST_F(ModelContributionTest, ALimitOfZeroRunsNoStatement) {
    add({.relPath = "one/a.wav", .manual = "Kick"});
    int statements = 0;
    // The observer holds a reference to a local counter, so it has to be cleared before the test
    // returns; the last line does that.
    db().setStatementObserver([&](std::string_view) { ++statements; });
    EXPECT_TRUE(ModelContribution::candidates(*store, 0, 0).empty());
    EXPECT_TRUE(ModelContribution::candidates(*store, 0, -5).empty());
    EXPECT_EQ(statements, 0);
    // The control for the zero above: a real page raises the counter, which shows that the
    // observer does see the statements of this call.
    EXPECT_EQ(ModelContribution::candidates(*store, 0, 1).size(), 1u);
    EXPECT_GT(statements, 0);
    db().setStatementObserver({});
}

TEST_F(ModelContributionTest, AStatementThatCannotRunIsADatabaseErrorAndFreesTheConnection) {
    add({.relPath = "one/a.wav", .manual = "Kick"});
    // Renaming a column that the queries read makes their statements fail, while the rows
    // themselves stay untouched.
    db().exec("ALTER TABLE samples RENAME COLUMN moods_manual TO moods_gone");
    EXPECT_THROW(ModelContribution::eligibleCount(*store), DBError);
    EXPECT_THROW(ModelContribution::candidates(*store, 0, 10), DBError);
    db().exec("ALTER TABLE samples RENAME COLUMN moods_gone TO moods_manual");
    // Both calls must work again on the same store once the column has its name back. A failed
    // call that kept a connection or a statement for itself would show here.
    EXPECT_EQ(ModelContribution::eligibleCount(*store), 1);
    EXPECT_EQ(ModelContribution::candidates(*store, 0, 10).size(), 1u);
}

TEST_F(ModelContributionTest, NothingIsSharedOfAnEmptyLibraryOrOneOfAnotherModel) {
    EXPECT_EQ(ModelContribution::eligibleCount(*store), 0);
    EXPECT_TRUE(ModelContribution::candidates(*store, 0, 1000).empty());
    add({.relPath = "one/a.wav", .manual = "Kick", .version = "laion-clap-htsat-v1"});
    // The folder names a category, so the version alone keeps this row out.
    add({.relPath = "Drums/Kick/b.wav", .version = "laion-clap-htsat-v2+0badf00d"});
    EXPECT_EQ(ModelContribution::eligibleCount(*store), 0);
    EXPECT_TRUE(ModelContribution::candidates(*store, 0, 1000).empty());
    // With no eligible row to take a width from, a dimension is still reported, and it is 512.
    EXPECT_EQ(ModelContribution::embeddingDimension(*store), 512);
}

TEST_F(ModelContributionTest, AFullPageIsFollowedByOneAskedAfterItsLastID) {
    // One transaction around all the inserts spares a commit for each of the thousand rows.
    db().transaction([&] {
        for (int i = 0; i < 1003; ++i) {
            add({.relPath = "one/s" + std::to_string(i) + ".wav", .manual = "Kick"});
            if (i % 100 == 0) add({.relPath = "misc/unlabelled" + std::to_string(i) + ".wav"});
        }
    });
    const auto first = ModelContribution::candidates(*store, 0, ModelContribution::batchSize);
    // Samples without a label do not count against the limit. Ten of them lie among the first
    // thousand labelled ones, so filling this page means reading past 1010 rows.
    ASSERT_EQ(first.size(), 1000u);
    std::vector<std::string> asked;
    // Set after the first page, so that the statements of the second alone are recorded. The text
    // is copied into a string because the view is only handed in for the callback.
    db().setStatementObserver([&](std::string_view sql) { asked.emplace_back(sql); });
    const auto second = ModelContribution::candidates(*store, first.back().sampleID, ModelContribution::batchSize);
    db().setStatementObserver({});
    // Four rows remain, the labelled 1000, 1001 and 1002 and one without a label. They fit in one
    // short metadata page, so reading ends without a second query.
    ASSERT_EQ(second.size(), 3u);
    EXPECT_GT(second.front().sampleID, first.back().sampleID);
    EXPECT_TRUE(ModelContribution::candidates(*store, second.back().sampleID, 1000).empty());
    // One metadata page, one embedding statement, one width.
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                            [](const std::string& sql) { return sql.find(" AND s.id > ?") != std::string::npos; }),
              1);
}

TEST_F(ModelContributionTest, UnlabelledSamplesFillWholeMetadataPagesAndReadingGoesOn) {
    db().transaction([&] {
        for (int i = 0; i < 4100; ++i) add({.relPath = "misc/unlabelled" + std::to_string(i) + ".wav"});
    });
    const std::int64_t late = add({.relPath = "one/late.wav", .moods = "warm"});
    std::vector<std::string> asked;
    db().setStatementObserver([&](std::string_view sql) { asked.emplace_back(sql); });
    // The limit counts candidates found, not rows read. The one labelled sample comes after 4100
    // others, and a reader that gave up on a metadata page without candidates would wrongly report
    // the end of the library.
    const auto page = ModelContribution::candidates(*store, 0, 1);
    db().setStatementObserver({});
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].sampleID, late);
    // Pages of 2000: two full ones, then the short last one.
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                            [](const std::string& sql) { return sql.find(" AND s.id > ?") != std::string::npos; }),
              3);
    EXPECT_EQ(ModelContribution::eligibleCount(*store), 1);
}

TEST_F(ModelContributionTest, ALabelThatCannotBeSharedFailsTheWholePage) {
    add({.relPath = "one/a.wav", .manual = "Kick"});
    // 0x1F is the character that joins moods in storage, so it may not appear inside a label. The
    // sample before this one is fine, yet it is not returned either: the page succeeds or fails as
    // a whole.
    add({.relPath = "one/b.wav", .manual = "Kick\x1F" "Snare"});
    EXPECT_EQ(pageFailure<ModelContributionError>(),
              "A label contains a character that cannot be shared. Nothing was sent.");
}

TEST_F(ModelContributionTest, AnEmbeddingOfAnotherWidthFailsThePage) {
    add({.relPath = "one/a.wav", .manual = "Kick", .width = 512});
    add({.relPath = "one/b.wav", .manual = "Kick", .width = 256});
    add({.relPath = "one/c.wav", .manual = "Kick", .width = 512});
    EXPECT_EQ(pageFailure<TrainingExportError>(),
              "The library changed while exporting. Try again once indexing has finished.");
    // A page of one row reads the first sample alone and never meets the width of 256, so the
    // check covers the rows of the page and not the whole library.
    EXPECT_EQ(ModelContribution::candidates(*store, 0, 1).size(), 1u);
}

TEST_F(ModelContributionTest, AnEmbeddingWiderThanAnyRowMayCarryFailsThePage) {
    // A single row, so there is no neighbour to disagree with: the width itself is over the limit.
    add({.relPath = "one/a.wav", .manual = "Kick", .width = 4097});
    EXPECT_EQ(pageFailure<TrainingExportError>(),
              "The library changed while exporting. Try again once indexing has finished.");
}

TEST_F(ModelContributionTest, SamplesWithTheSameEmbeddingAndLabelHashAlike) {
    add({.relPath = "one/a.wav", .manual = "Kick", .moods = "warm", .automatic = "Snare", .seed = 7});
    add({.relPath = "two/b.wav", .manual = "Kick", .moods = "warm", .seed = 7});
    add({.relPath = "two/c.wav", .manual = "Kick", .moods = "warm", .seed = 8});
    const auto page = ModelContribution::candidates(*store, 0, 10);
    ASSERT_EQ(page.size(), 3u);
    // The path and the automatic category differ between these two and do not reach the hash.
    // Equal seeds give equal embeddings, so the third sample differs by its seed alone.
    EXPECT_EQ(page[0].contentHash, page[1].contentHash);
    EXPECT_NE(page[0].contentHash, page[2].contentHash);
}

TEST_F(ModelContributionTest, TheBatchOfALibraryNamesNoFolderOrFile) {
    add({.relPath = "Ann-Lee/Kick/Ann-Lee 01.wav"});
    add({.relPath = "Ann-Lee/Ann-Lee Snare.wav", .moods = "warm"});
    const auto page = ModelContribution::candidates(*store, 0, 10);
    ASSERT_EQ(page.size(), 2u);
    // The two samples take their category by the two routes that read a path, which is where text
    // from a folder or file name could slip into a row.
    EXPECT_EQ(page[0].row.categorySource, Source::folder);
    EXPECT_EQ(page[1].row.categorySource, Source::name);
    ContributionBatch batch{1, "development", tag, "cat-v19", "mood-v1", 4, {}};
    // Copies the row and leaves the sample id behind, as the batch has no place for it. The
    // dimension of 4 above fits the fixture's embeddings.
    for (const auto& candidate : page) batch.rows.push_back(candidate.row);
    const std::string bytes = ModelContribution::encode(batch);
    EXPECT_EQ(bytes.find("Ann-Lee"), std::string::npos) << bytes;
    EXPECT_EQ(ModelContribution::decoded(bytes), batch);
}

// ---- Rows, hashes and the batch's bytes, without a library ---------------------

const std::vector<std::uint8_t> onePair = floatBytes({1.0f, -2.0f});
// Written out and not taken from the fixture, since the expected hashes below depend on this exact
// text.
constexpr std::string_view fixedTag = "laion-clap-htsat-v2";

TEST(ContributionRowTest, TheSourceGoesWithTheCategory) {
    // A category without a source counts as chosen by hand.
    EXPECT_EQ(ContributionRow(onePair, "Kick").categorySource, Source::manual);
    EXPECT_EQ(ContributionRow(onePair, "Kick", Source::name).categorySource, Source::name);
    // A source without a category is dropped, so rows that differ in nothing else compare equal,
    // as the next line checks.
    EXPECT_EQ(ContributionRow(onePair, std::nullopt, Source::folder).categorySource, std::nullopt);
    EXPECT_EQ(ContributionRow(onePair), ContributionRow(onePair, std::nullopt, Source::manual));
}

TEST(ContributionHashTest, KnownRowsHashAsTheServiceExpects) {
    struct Case {
        ContributionRow row;
        std::string hash;
    };
    // The first and last rows share a hash although their moods come in a different order, so
    // order does not count. The third and fourth differ: an empty mood choice is not the same as
    // none.
    const std::vector<Case> cases = {
        {ContributionRow(onePair, "Kick", Source::manual, std::vector<std::string>{"warm", "dark"}),
         "34a6e1596d7afe825a8dd6a9879429bff1101db5a07e6d952ce6a002dd4ca1ed"},
        {ContributionRow(onePair, "Kick", Source::folder),
         "a05b708ec2f2696c1b57683b5f0343448e5891b93de5abdf3b0935534599a700"},
        {ContributionRow(onePair, std::nullopt, std::nullopt, std::vector<std::string>{}),
         "27bcd1c9e1db9970b6bcb74585a0ce2e76ea5cb2f9f60892c203ef612c7a7eda"},
        {ContributionRow(onePair), "6569b314d0992e4084712ac54e3fc17c2056a0efe13af4273b3221b42851907a"},
        // The automatic category and its confidence never enter the hash.
        {ContributionRow(onePair, "Kick", Source::manual, std::vector<std::string>{"dark", "warm"}, "Snare", 0.5),
         "34a6e1596d7afe825a8dd6a9879429bff1101db5a07e6d952ce6a002dd4ca1ed"},
    };
    for (const Case& c : cases) EXPECT_EQ(ModelContribution::contentHash(c.row, fixedTag), c.hash);

    // Each part of the label and every version changes it.
    const std::string base = ModelContribution::contentHash(cases[1].row, fixedTag);
    EXPECT_NE(ModelContribution::contentHash(ContributionRow(onePair, "Kick", Source::name), fixedTag), base);
    EXPECT_NE(ModelContribution::contentHash(ContributionRow(onePair, "Kick", Source::manual), fixedTag), base);
    EXPECT_NE(ModelContribution::contentHash(cases[1].row, "laion-clap-htsat-v2+0badf00d"), base);
    // A single float is changed, -2.0 to -2.5, with the same label.
    const ContributionRow otherEmbedding(floatBytes({1.0f, -2.5f}), "Kick", Source::folder);
    EXPECT_NE(ModelContribution::contentHash(otherEmbedding, fixedTag), base);
}

TEST(ContributionHashTest, TextsTheHashCannotSeparateAreRefused) {
    using Moods = std::vector<std::string>;
    // A mood that holds 0x1F would read like the two moods it joins. The texts with a zero byte
    // are given their length, 5, as they would otherwise end at it. The literals are split after
    // \x1F because a hex escape swallows the hex digits that follow, such as c or d.
    const std::vector<ContributionRow> refused = {
        ContributionRow(onePair, std::string("Ki\0ck", 5)),
        ContributionRow(onePair, "Ki\x1F" "ck"),
        ContributionRow(onePair, std::nullopt, std::nullopt, Moods{"warm", std::string("da\0rk", 5)}),
        ContributionRow(onePair, "Kick", Source::manual, Moods{"warm\x1F" "dark"}),
    };
    for (const ContributionRow& row : refused) {
        try {
            ModelContribution::contentHash(row, fixedTag);
            // Does not leave the test, so the remaining rows are still tried. A row without a
            // category is named by a placeholder.
            ADD_FAILURE() << "no error for " << row.categoryManual.value_or("(moods)");
        } catch (const ModelContributionError& error) {
            EXPECT_EQ(error.kind(), ModelContributionError::Kind::invalidLabel);
        }
    }
}

TEST(ContributionBatchTest, TheBatchEncodesInItsFixedForm) {
    const ContributionBatch batch{
        1, "development", "laion-clap-htsat-v2", "cat-v19", "mood-v1", 2,
        {ContributionRow(onePair, "Kick", Source::manual, std::vector<std::string>{"dark", "warm"}, "Snare", 0.5)}};
    // Compares the whole text, so the order of the keys is fixed as well. The embedding is base64
    // of the bytes 00 00 80 3F 00 00 00 C0.
    EXPECT_EQ(ModelContribution::encode(batch),
              R"({"schema":1,"app_version":"development","model_version":"laion-clap-htsat-v2",)"
              R"("category_version":"cat-v19","mood_version":"mood-v1","embedding_dimension":2,)"
              R"("rows":[{"embedding":"AACAPwAAAMA=","category_manual":"Kick","category_source":"manual",)"
              R"("moods_manual":["dark","warm"],"category_automatic":"Snare","category_confidence":0.5}]})");
    EXPECT_EQ(ModelContribution::decoded(ModelContribution::encode(batch)), batch);

    // Absent values are left out, never null; an empty mood choice stays.
    ContributionBatch sparse = batch;
    // The first row has one float while the batch says 2. Encoding and decoding carry the bytes as
    // they are and do not compare the two.
    sparse.rows = {ContributionRow(floatBytes({1.0f})), ContributionRow(onePair, std::nullopt, std::nullopt,
                                                                          std::vector<std::string>{})};
    const std::string bytes = ModelContribution::encode(sparse);
    EXPECT_NE(bytes.find(R"("rows":[{"embedding":"AACAPw=="},{"embedding":"AACAPwAAAMA=","moods_manual":[]}]})"),
              std::string::npos)
        << bytes;
    EXPECT_EQ(ModelContribution::decoded(bytes), sparse);
}

TEST(ContributionBatchTest, WhatHasNoJsonFormIsAnEncodingError) {
    ContributionBatch batch{1, "development", "laion-clap-htsat-v2", "cat-v19", "mood-v1", 2, {}};
    // JSON has no number for infinity. The rest of the row is valid, so the confidence alone must
    // cause the error.
    const double infinite = std::numeric_limits<double>::infinity();
    batch.rows = {ContributionRow(onePair, "Kick", Source::manual, std::nullopt, "Snare", infinite)};
    EXPECT_THROW(ModelContribution::encode(batch), ContributionEncodingError);
    // Replaces the infinite row, so what fails now is the category, whose bytes are not valid
    // UTF-8.
    batch.rows = {ContributionRow(onePair, "\xFF\xFE")};
    EXPECT_THROW(ModelContribution::encode(batch), ContributionEncodingError);
}

TEST(ContributionBatchTest, DecodingRefusesWhatIsNotABatch) {
    const std::string good = R"({"schema":1,"app_version":"a","model_version":"m","category_version":"c",)"
                             R"("mood_version":"v","embedding_dimension":1,"rows":[{"embedding":"AACAPw=="}]})";
    // The smallest accepted batch. Most texts below differ from it in one place, so their refusal
    // proves something only if this one is read.
    ASSERT_TRUE(ModelContribution::decoded(good));
    // In turn: text that is not JSON, missing fields, a row without its embedding, a source that
    // is none of the known words, and rows given as an object instead of an array. The answer is
    // an empty optional, not an exception.
    for (const std::string& text : {
             std::string("not json"),
             std::string(R"({"schema":1})"),
             std::string(R"({"schema":1,"app_version":"a","model_version":"m","category_version":"c",)"
                         R"("mood_version":"v","embedding_dimension":1,"rows":[{"category_manual":"Kick"}]})"),
             std::string(R"({"schema":1,"app_version":"a","model_version":"m","category_version":"c",)"
                         R"("mood_version":"v","embedding_dimension":1,"rows":[{"embedding":"AACAPw==",)"
                         R"("category_manual":"Kick","category_source":"guess"}]})"),
             std::string(R"({"schema":1,"app_version":"a","model_version":"m","category_version":"c",)"
                         R"("mood_version":"v","embedding_dimension":1,"rows":{}})"),
         })
        EXPECT_EQ(ModelContribution::decoded(text), std::nullopt) << text;
}

}  // namespace
}  // namespace velk::test::contribution
