/*
 * Sound tags and rejected spans are stored for a recording, with their times limited to its
 * length. Adding a tag checks the sound's name, then the recording's length, then the span, and
 * reports the first failure as a FieldTagError. Rejections are more lenient: they take spans of no
 * length and are removed by the exact span that was stored. The fixture has one recording of 10 s
 * and one of unknown length, since many of the rules turn on that difference. The last test writes
 * from several threads and checks that the returned ids belong to the right rows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/SoundTags.hpp"

using namespace velk;

namespace {

class SoundTagsTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    SoundTagsTest() {
        addRoot(1, "/lib");
        addSample({.id = 1});
        db().run("UPDATE samples SET duration = 10 WHERE id = 1");
        addSample({.id = 2});  // length not known
    }

    // Runs the body and gives the kind of its FieldTagError. Other exceptions pass through.
    // Without an error the failure is recorded first, so the value returned after it cannot make a
    // test pass.
    FieldTagError::Kind errorOf(const std::function<void()>& body) {
        try {
            body();
        } catch (const FieldTagError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no FieldTagError";
        return FieldTagError::Kind::noDuration;
    }
};

}  // namespace

TEST_F(SoundTagsTest, SpansAreLimitedToTheRecording) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Limiting comes before the length check: 11-12 lies past the 10 s and has nothing left, and
    // 4-3 shrinks to nothing at 4. A start that is no number counts as 0. In binary 5.1 - 5 falls
    // just below 0.1, so the minimum needs a little tolerance, yet one small enough to refuse
    // 5-5.0999.
    struct Case {
        double start, end;
        std::optional<TimeSpan> stored;  // nothing: spanTooShort
    } cases[] = {
        {-2, 0.05, std::nullopt},  // 0 ... 0.05
        {9.5, 12, TimeSpan{9.5, 10}},
        {-1, 3, TimeSpan{0, 3}},
        {nan, 2, TimeSpan{0, 2}},
        {4, 3, std::nullopt},  // end before start becomes the start
        {11, 12, std::nullopt},  // beyond the length
        {2, 2.1, TimeSpan{2, 2.1}},
        {5, 5.1, TimeSpan{5, 5.1}},  // a hair under 0.1 s in binary
        {5, 5.0999, std::nullopt},
    };
    for (const auto& c : cases) {
        if (!c.stored) {
            EXPECT_EQ(errorOf([&] { store->soundTags().addSoundTag(1, "Birds", c.start, c.end); }), FieldTagError::Kind::spanTooShort)
                << c.start << " " << c.end;
            continue;
        }
        const auto id = store->soundTags().addSoundTag(1, "Birds", c.start, c.end);
        const auto tags = store->soundTags().soundTags(1);
        const auto stored = std::find_if(tags.begin(), tags.end(), [&](const SoundTag& t) { return t.id == id; });
        ASSERT_NE(stored, tags.end());
        EXPECT_EQ(stored->span(), *c.stored) << c.start << " " << c.end;
    }
    // Four of the nine cases are refused and must leave no row behind.
    EXPECT_EQ(store->soundTags().soundTags(1).size(), 5u);
}

TEST_F(SoundTagsTest, ChecksComeInOrderVocabularyLengthSpan) {
    // This call is wrong in three ways, with an unknown name, an unknown length and an empty span,
    // and the name is reported. The next call corrects the name, so the length comes up before the
    // span.
    EXPECT_EQ(errorOf([&] { store->soundTags().addSoundTag(2, "bird", 0, 0); }), FieldTagError::Kind::unknownSound);
    EXPECT_EQ(errorOf([&] { store->soundTags().addSoundTag(2, "Birds", 0, 0); }), FieldTagError::Kind::noDuration);
    // A stored length of zero is treated like a missing one.
    db().run("UPDATE samples SET duration = 0 WHERE id = 2");
    EXPECT_EQ(errorOf([&] { store->soundTags().addSoundTag(2, "Birds", 0, 5); }), FieldTagError::Kind::noDuration);
    try {
        store->soundTags().addSoundTag(1, "bird", 0, 1);
    } catch (const FieldTagError& error) {
        EXPECT_STREQ(error.what(), "\"bird\" is not a sound category.");
        EXPECT_EQ(error.sound(), "bird");
    }
    EXPECT_STREQ(FieldTagError::spanTooShort().what(), "A tag needs a start and an end, at least 0.100000 seconds apart.");
    EXPECT_STREQ(FieldTagError::noDuration().what(), "The recording's length is not known yet.");
    EXPECT_TRUE(store->soundTags().soundTags(1).empty());
    EXPECT_TRUE(store->soundTags().soundTags(2).empty());
}

TEST_F(SoundTagsTest, UpdatesCheckTheSameWayButAllowAnUnknownLength) {
    const auto a = store->soundTags().addSoundTag(1, "Birds", 5, 6);
    const auto b = store->soundTags().addSoundTag(1, "Rain", 1, 2);
    const auto c = store->soundTags().addSoundTag(1, "Animals", 5, 9);
    // Tags a and c both start at 5, so the id decides between them.
    auto tags = store->soundTags().soundTags(1);  // by start, then id
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].id, b);
    EXPECT_EQ(tags[1].id, a);
    EXPECT_EQ(tags[2].id, c);

    // The end of 15 is cut to the recording's 10 s. The new start of 8 also moves the tag behind
    // c, which is why it is looked up at the back.
    store->soundTags().updateSoundTag({a, 1, "Wind", 8, 15});
    EXPECT_EQ(store->soundTags().soundTags(1).back(), (SoundTag{a, 1, "Wind", 8, 10}));
    EXPECT_EQ(errorOf([&] { store->soundTags().updateSoundTag({a, 1, "Nope", 0, 1}); }), FieldTagError::Kind::unknownSound);
    EXPECT_EQ(errorOf([&] { store->soundTags().updateSoundTag({a, 1, "Birds", 3, 3.05}); }), FieldTagError::Kind::spanTooShort);

    // Length unknown: the end stays as given.
    db().run("UPDATE sound_tags SET sample_id = 2 WHERE id = ?", {b});
    store->soundTags().updateSoundTag({b, 2, "Rain", 1, 500});
    EXPECT_EQ(store->soundTags().soundTags(2).at(0).span(), (TimeSpan{1, 500}));
    store->soundTags().updateSoundTag({999, 1, "Rain", 1, 2});  // no row, no error
    store->soundTags().removeSoundTag(c);
    // Tag a alone remains here: b went to recording 2 and c was removed.
    EXPECT_EQ(store->soundTags().soundTags(1).size(), 1u);
}

TEST_F(SoundTagsTest, DismissalsAreStoredLimitedAndTakenBackExactly) {
    // The end is raised to the start and 5-5 is stored. A tag with this span would be refused as
    // too short.
    store->soundTags().dismissSoundSpan(1, "Birds", {5, 3});
    store->soundTags().dismissSoundSpan(1, "Birds", {1, 2});
    store->soundTags().dismissSoundSpan(1, "Birds", {1, 2});  // each call adds a row
    store->soundTags().dismissSoundSpan(1, "Rain", {-4, 2});
    auto sounds = store->soundTags().dismissedSoundSpans(1);
    EXPECT_EQ(sounds["Birds"], (std::vector<TimeSpan>{{1, 2}, {1, 2}, {5, 5}}));
    EXPECT_EQ(sounds["Rain"], (std::vector<TimeSpan>{{0, 2}}));
    // Removal goes by sound and span, not by id, so both equal rows go at once.
    store->soundTags().removeSoundDismissal(1, "Birds", {1, 2});
    // The stored span is 0-2, so a caller has to pass the span as it was read back, not as it was
    // first given.
    store->soundTags().removeSoundDismissal(1, "Rain", {-4, 2});  // not what was stored: nothing goes
    sounds = store->soundTags().dismissedSoundSpans(1);
    // Rain must still be there. The size is checked before the lookup below, which could add a
    // missing key to the map.
    EXPECT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds["Birds"], (std::vector<TimeSpan>{{5, 5}}));

    const auto id = store->soundTags().dismissSpeciesSpan(1, "Turdus merula", {3, 4});
    EXPECT_GT(id, 0);
    EXPECT_EQ(store->soundTags().dismissedSpeciesSpans(1).at("Turdus merula"), (std::vector<TimeSpan>{{3, 4}}));
    store->soundTags().removeSpeciesDismissal(1, "Turdus merula", {3, 4});
    EXPECT_TRUE(store->soundTags().dismissedSpeciesSpans(1).empty());

    // Comes last, because from here on writes to the store fail with DBError.
    store->freezeWrites();
    EXPECT_THROW(store->soundTags().dismissSoundSpan(1, "Birds", {1, 2}), DBError);
    EXPECT_THROW(store->soundTags().addSoundTag(1, "Birds", 1, 2), DBError);
}

TEST_F(SoundTagsTest, ConcurrentInsertsGetTheirOwnIDs) {
    constexpr int threads = 4;
    constexpr int perThread = 50;
    // Sized before the threads start, and each thread appends to its own inner vector, so no lock
    // is needed.
    std::vector<std::vector<std::pair<std::int64_t, double>>> made(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                // No two rows share a start: i / 100 stays below 0.5, so the threads' ranges do
                // not meet. The last span ends at 4.49, well inside the 10 s, so limiting leaves
                // the starts unchanged.
                const double start = t + i / 100.0;
                // Odd turns add tags and even ones add rejections. The two tables number their
                // rows separately, so an id picked up from another thread's insert would lead to a
                // different start or to no row.
                const auto id = i % 2 ? store->soundTags().addSoundTag(1, "Birds", start, start + 1)
                                      : store->soundTags().dismissSoundSpan(1, "Birds", {start, start + 1});
                made[static_cast<std::size_t>(t)].emplace_back(id, start);
            }
        });
    }
    for (auto& worker : workers) worker.join();
    std::map<std::int64_t, double> tagStarts, dismissalStarts;
    for (const auto& tag : store->soundTags().soundTags(1)) tagStarts[tag.id] = tag.start;
    db().forEach("SELECT id, start FROM dismissed_sound_spans", [&](Row& row) { dismissalStarts[row.int_(0)] = row.double_(1); });
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < perThread; ++i) {
            const auto [id, start] = made[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)];
            // at() throws when the id is not in the table it should be in, so a mixed-up id cannot
            // pass unnoticed.
            EXPECT_EQ((i % 2 ? tagStarts : dismissalStarts).at(id), start);
        }
    }
}
