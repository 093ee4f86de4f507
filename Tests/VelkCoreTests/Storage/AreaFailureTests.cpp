// Every data area on a connection whose statements all fail: readers log the
// failure once and give their empty value; writers throw the DBError and
// leave the logging to their caller.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ReadTestSupport.hpp"
#include "TestSupport/LoggedLines.hpp"
#include "VelkCore/Features/Audio/ML/Categories/LibraryLabelling.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryCategories.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryIndexResults.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoinedFiles.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoins.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryMoods.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRelocation.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRemoval.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegmentSounds.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySnapshotReads.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibrarySoundMap.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryTags.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryTrims.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

using namespace velk;

namespace {

// The failure comes from the write connection's statement observer, beneath the areas, so each
// call runs its area's own code until that code reaches a statement. The connection belongs to the
// ReadStoreFixture base, which is built before this class's constructor body runs.
class AreaFailureTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    AreaFailureTest() {
        // The rows go in before the observer is set, because afterwards these two calls would
        // throw as well. Most calls below that take an id pass 1.
        addRoot(1, "/lib");
        addSample({.id = 1});
        // Every statement of the write connection fails from here on.
        db().setStatementObserver([](std::string_view) { throw DBError::sql("disk I/O error"); });
    }

    // The storage and indexing lines logged while `body` ran.
    static std::vector<std::string> linesDuring(const std::function<void()>& body) {
        // Lines of any other category are dropped, so an unrelated log line cannot upset the exact
        // counts the tests make. Only the message is kept, so neither the level nor the category
        // shows in a failure.
        std::vector<std::string> out;
        for (const auto& line : test::linesLoggedDuring(body))
            if (line.category == "storage" || line.category == "indexing") out.push_back(line.message);
        return out;
    }
};

TEST_F(AreaFailureTest, ReadersLogOnceAndGiveTheirEmptyValue) {
    LibraryStore& s = *store;
    // Each lambda reduces its area's own empty value to true: no value for an optional, an empty
    // container, a count of 0, or false for a yes-or-no question. The two stale checks are the
    // other way round, as their failure value is true. A new reading area needs a row here to be
    // covered.
    const struct {
        std::string area;
        std::function<bool()> gaveNothing;
    } readers[] = {
        {"tags", [&] { return !s.tags().canonicalTag("Kick").has_value(); }},
        {"rootFolders", [&] { return s.rootFolders().roots().empty(); }},
        {"removal", [&] { return !s.removal().removalSummary(1).has_value(); }},
        {"joinedFiles", [&] { return s.joinedFiles().joinedRelativePathsByRoot().empty(); }},
        {"samples", [&] { return s.samples().pendingCount() == 0; }},
        {"sampleQuery", [&] { return s.sampleQuery().fingerprints().empty(); }},
        {"derivations", [&] { return s.derivations().descriptorBacklog() == 0; }},
        {"embeddings", [&] { return s.embeddings().embeddedCount("m") == 0; }},
        {"segments", [&] { return s.segments().segmentCount(1) == 0; }},
        // A state that cannot be read counts as stale: the labels are made again.
        {"segmentSounds", [&] { return LibraryLabelling::soundsAreStale(s.segmentSounds()); }},
        {"moods", [&] { return LibraryLabelling::moodsAreStale(s); }},
        {"soundTags", [&] { return s.soundTags().soundTags(1).empty(); }},
        {"cues", [&] { return s.cues().cues(1).empty(); }},
        {"fileMeta", [&] { return !s.fileMeta().fileMetadata(1).has_value(); }},
        {"snapshotReads", [&] { return s.snapshotReads().trims().empty(); }},
        {"categories", [&] { return LibraryLabelling::categoryBacklog(s.categories()) == 0; }},
        {"soundMap", [&] { return !s.soundMap().loadProjection().has_value(); }},
        {"joins", [&] { return !s.joins().isJoinedFile("/lib/s1.wav"); }},
        {"places", [&] { return !s.places().location(1).has_value(); }},
    };
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.area);
        // Starting from false means that a reader that throws fails twice: at EXPECT_NO_THROW, and
        // again at the check that it gave its empty value.
        bool empty = false;
        const auto lines = linesDuring([&] { EXPECT_NO_THROW(empty = reader.gaveNothing()); });
        EXPECT_TRUE(empty);
        // This has to be an ASSERT, since front() on an empty vector is undefined. It ends the
        // whole test, so the areas after a failing one are not run.
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // line begins with this text.
        EXPECT_EQ(lines.front().rfind("Could not read ", 0), 0u) << lines.front();
        // The text thrown by the observer must survive into the log line, so that the line tells
        // the cause as well as what could not be read.
        EXPECT_NE(lines.front().find("disk I/O error"), std::string::npos) << lines.front();
    }
}

TEST_F(AreaFailureTest, WritersThrowTheDatabaseErrorWithoutLogging) {
    LibraryStore& s = *store;
    // The writers return nothing here, because the exception is their whole result. Arguments are
    // filled in just far enough to make each call attempt its work, such as one sample id with one
    // tag.
    const struct {
        std::string area;
        std::function<void()> write;
    } writers[] = {
        {"tags", [&] { s.tags().addTag("Kick", {1}); }},
        {"folderSync",
         [&] { s.folderSync().sync(1, {}, [] { return false; }, VolumeLocator{}, [](const std::string&) {
                   return std::optional<std::string>();
               }); }},
        {"relocation", [&] { s.relocation().samplesByFingerprints({"f"}); }},
        {"indexResults", [&] { s.indexResults().save({IndexFailure{1, "unreadable"}}); }},
        {"moods", [&] { s.moods().setManualMoods({{1, std::vector<std::string>{"Calm"}}}); }},
        {"trimEdits", [&] { s.trimEdits().setTrim(std::nullopt, 1); }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.area);
        // EXPECT_THROW passes for DBError or a type derived from it and fails for any other
        // exception, so an area that wraps the error in a type of its own would be caught here.
        const auto lines = linesDuring([&] { EXPECT_THROW(writer.write(), DBError); });
        EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
    }
}

// The default place is a convenience: a failed write neither throws nor logs.
TEST_F(AreaFailureTest, TheDefaultPlaceSetterDropsItsError) {
    // Both forms are tried, storing a point and clearing it with an empty optional, since each
    // could take its own way through the setter.
    for (const auto& place : {std::optional(GeoPoint::make(48.1, 11.5)), std::optional<GeoPoint>()}) {
        const auto lines = linesDuring([&] { EXPECT_NO_THROW(store->places().setDefaultLocation(place)); });
        EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
    }
}

}  // namespace
