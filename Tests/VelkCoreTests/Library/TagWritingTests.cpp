// Writing a sample's category and keywords into its file through the
// library: the file refused leaves everything, the file written brings the
// row level with it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "LibraryFixture.hpp"
#include "TestSupport/RiffBuilder.hpp"
#include "VelkCore/Features/Music/Cues/WavCueWriter.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"

namespace velk::test {
namespace {

class TagWritingTest : public LibraryFixture {
protected:
    // The defaulted comparison lets a test check in one step that nothing in the row moved. The
    // optional keeps a NULL fingerprint apart from an empty one.
    struct Facts {
        std::int64_t size;
        double mtime;
        std::optional<std::string> fingerprint;
        bool operator==(const Facts&) const = default;
    };
    // A missing row makes at(0) throw, so a wrong id fails the test instead of giving made-up
    // facts.
    Facts facts(std::int64_t id) {
        return db()
            .query("SELECT size, mtime, fingerprint FROM samples WHERE id = ?", {id},
                   [](Row& row) {
                       return Facts{row.int_(0), row.double_(1),
                                    row.isNull(2) ? std::nullopt : std::optional(row.text(2))};
                   })
            .at(0);
    }
    // A sample with the category "Kick", tags "dry" and "Tight" and the given file.
    std::int64_t tagged(const std::string& name, const std::string& bytes) {
        // The file and its row are made from the same bytes, so they agree before the write under
        // test.
        put("lib/" + name, bytes);
        const auto id = addSample(root, name, bytes);
        db().run("UPDATE samples SET category_manual = 'Kick' WHERE id = ?", {id});
        store->tags().addTag("dry", {id});
        store->tags().addTag("Tight", {id});
        return id;
    }

    // The comma makes the folder before it is registered as a root. This runs after the base
    // fixture is built, so the store is ready.
    std::int64_t root = (makeFolder("lib"), addRoot("lib"));
    // The title is there to show that writing tags keeps metadata the file already had.
    std::string wav = RiffBuilder()
                          .fmt(WavFormat::pcm(16, 1, 8000))
                          .data(RiffBuilder::pcm16({1, -1, 2, -2}))
                          .info({{"INAM", "Hit"}})
                          .bytes();
};

TEST_F(TagWritingTest, AnMp3IsRefusedAndNothingChanges) {
    const auto id = tagged("hit.mp3", "ID3 and frames");
    const Facts before = facts(id);
    try {
        store->fileMeta().writeTagsToFile(store->samples().sample(id).value(), false);
        // Reached only if nothing was thrown. An exception of another type isn't caught here and
        // fails the test too.
        FAIL() << "an MP3 was written";
    } catch (const CueWriteError& error) {
        EXPECT_EQ(error.kind(), CueWriteError::Kind::unsupported);
        EXPECT_EQ(error.reason(), "only WAV files can carry tags");
    }
    EXPECT_EQ(facts(id), before);
    EXPECT_EQ(readFile(base / "lib/hit.mp3"), "ID3 and frames");
    // The refusal must come before any metadata is stored for the sample.
    EXPECT_FALSE(store->fileMeta().fileMetadata(id));
}

TEST_F(TagWritingTest, AWrittenWavStoresItsNewFactsAndTags) {
    for (const bool backup : {false, true}) {
        const std::string name = backup ? "b.wav" : "a.wav";
        const auto id = tagged(name, wav);
        const auto kept = store->fileMeta().writeTagsToFile(store->samples().sample(id).value(), backup);
        // A path comes back exactly when a backup was asked for, and that copy must hold the bytes
        // from before the write.
        EXPECT_EQ(kept.has_value(), backup);
        if (kept) {
            EXPECT_EQ(readFile(*kept), wav);
        }

        const auto path = base / "lib" / name;
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        const Facts now = facts(id);
        EXPECT_EQ(now.size, info.st_size);
        EXPECT_GT(now.size, static_cast<std::int64_t>(wav.size()));
        // The row keeps the time as fractional seconds, so the two parts of the file's time are
        // joined in the same way before comparing.
        EXPECT_DOUBLE_EQ(now.mtime, double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) * 1e-9);
        EXPECT_EQ(now.fingerprint, FileFingerprint::compute(path.native()));

        const auto meta = store->fileMeta().fileMetadata(id).value();
        EXPECT_EQ(meta.title, "Hit");
        EXPECT_EQ(meta.category, "Kick");
        // "Tight" would come first in plain byte order, so this also pins down the order of the
        // keywords.
        EXPECT_EQ(meta.keywords, (std::vector<std::string>{"dry", "Tight"}));
    }
}

}  // namespace
}  // namespace velk::test
