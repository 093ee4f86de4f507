// The sync's decisions on their own: rows and scanned files in, steps out,
// with no database and no files.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "StoreTestSupport.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/SyncFileReader.hpp"
#include "VelkCore/Storage/Store/SyncPlan.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"

namespace velk::test {
namespace {

using PlanRow = SyncPlanner::Row;

// The defaults match those of file() below: size 100, time 1000.0 and no file number. row(1,
// "a.wav") and file("a.wav") therefore describe the same unchanged file, and a case spells out
// only the fact it is about.
PlanRow row(std::int64_t id, const std::string& path, std::optional<std::int64_t> fileID = std::nullopt,
        std::optional<std::string> fingerprint = std::nullopt, SampleStatus status = SampleStatus::ok,
        std::int64_t size = 100) {
    return PlanRow{id, path, size, 1000.0, std::move(fingerprint), status, fileID};
}

// Size is the third argument here but the last in row(), so file("b.wav", 7, 555) has file number
// 7 and size 555. A {} in second place means no file number.
ScannedFile file(const std::string& path, std::optional<std::int64_t> fileID = std::nullopt, std::int64_t size = 100,
                 double mtime = 1000.0) {
    return ScannedFile{path, size, mtime, fileID};
}

// A field that a case leaves out stays empty and is still compared, so a case without reads,
// missing or parked also claims that there are none. Designated initializers must follow the order
// of declaration here.
struct PlanCase {
    std::string name{};
    std::vector<PlanRow> rows{};
    std::vector<ScannedFile> scanned{};
    // Becomes trustFileNumbers. While it is false, an equal file number pairs nothing, even when
    // size and time agree as well.
    bool trusted = false;
    // A file the planner asks for that has no entry here counts as unreadable.
    std::map<std::string, std::string> fingerprints{};  // what the files hold, by path
    std::vector<std::string> reads{};                    // the paths the planner asks to read
    std::vector<std::string> steps{};                    // "path: kind [#id] [returned]"
    // Row ids that no scanned file claimed. A row that was already missing and is still gone is
    // listed again, as row 2 is in the third case.
    std::vector<std::int64_t> missing{};
    // Row ids that must give up their path before the moves. In these cases they are the rows
    // moved by file number; the moves found by content park nothing.
    std::vector<std::int64_t> parked{};
};

// Turns a step into one line of text so that a failed comparison is readable. step.file and
// step.row are positions in the planner's input rather than ids, which is why both are looked up
// there.
std::string describe(const SyncPlanner& planner, const SyncPlanner::Step& step) {
    // Indexed by the numeric value of the step's kind, so the order must follow the enumerators. A
    // kind added between them would mislabel the others.
    static const char* kinds[] = {"unchanged", "changed", "moved", "inserted"};
    std::string out = planner.input().scanned[step.file].relPath + ": " + kinds[static_cast<int>(step.kind)];
    // An inserted file has no row, so its line carries no id.
    if (step.row) out += " #" + std::to_string(planner.input().rows[*step.row].id);
    if (step.returned) out += " returned";
    return out;
}

// Each case goes through the planner's two phases: reads() names the files whose content is
// needed, the test answers from the case's table, and plan() decides with those answers.
TEST(SyncPlan, DecidesEveryFileAndRow) {
    // Size and time decide whether a joined path changed: 101 against 100 bytes is a change, while
    // 1000.0005 against 1000.0 seconds is within tolerance. Files without a row are read only if
    // some row lost its file, and they then pair by equal content. On a trusted volume the file
    // number pairs first and saves the read, but size must agree too: number 7 with 555 bytes
    // instead of 100 is an insert. A path that still has its own row keeps that row, whatever its
    // file number says.
    const std::vector<PlanCase> cases = {
        {.name = "nothing changed",
         .rows = {row(1, "a.wav"), row(2, "b.wav")},
         .scanned = {file("a.wav"), file("b.wav")},
         .steps = {"a.wav: unchanged #1", "b.wav: unchanged #2"}},
        {.name = "new size or time",
         .rows = {row(1, "a.wav"), row(2, "b.wav")},
         .scanned = {file("a.wav", {}, 101), file("b.wav", {}, 100, 1000.0005)},
         .steps = {"a.wav: changed #1", "b.wav: unchanged #2"}},
        {.name = "gone, already missing, and back",
         .rows = {row(1, "a.wav"), row(2, "b.wav", {}, {}, SampleStatus::missing),
                  row(3, "c.wav", {}, {}, SampleStatus::missing)},
         .scanned = {file("c.wav")},
         .steps = {"c.wav: unchanged #3 returned"},
         .missing = {1, 2}},
        {.name = "a missing file back with new facts is changed, not returned",
         .rows = {row(1, "a.wav", {}, {}, SampleStatus::missing)},
         .scanned = {file("a.wav", {}, 7)},
         .steps = {"a.wav: changed #1"}},
        {.name = "renamed: paired by content",
         .rows = {row(1, "a.wav", {}, "X"), row(2, "keep.wav", {}, "Y")},
         .scanned = {file("keep.wav"), file("b.wav")},
         .fingerprints = {{"b.wav", "X"}},
         .reads = {"b.wav"},
         .steps = {"keep.wav: unchanged #2", "b.wav: moved #1"}},
        {.name = "new content pairs with nothing",
         .rows = {row(1, "a.wav", {}, "X")},
         .scanned = {file("b.wav")},
         .fingerprints = {{"b.wav", "Z"}},
         .reads = {"b.wav"},
         .steps = {"b.wav: inserted"},
         .missing = {1}},
        {.name = "nothing vanished: new files are not read",
         .rows = {row(1, "a.wav", {}, "X")},
         .scanned = {file("a.wav"), file("b.wav")},
         .steps = {"a.wav: unchanged #1", "b.wav: inserted"}},
        {.name = "renamed: paired by file number on a known volume",
         .rows = {row(1, "a.wav", 7)},
         .scanned = {file("b.wav", 7)},
         .trusted = true,
         .steps = {"b.wav: moved #1"},
         .parked = {1}},
        {.name = "file numbers mean nothing on an unknown volume",
         .rows = {row(1, "a.wav", 7)},
         .scanned = {file("b.wav", 7)},
         .steps = {"b.wav: inserted"},
         .missing = {1}},
        {.name = "a reused file number with other facts is no move",
         .rows = {row(1, "a.wav", 7)},
         .scanned = {file("b.wav", 7, 555)},
         .trusted = true,
         .steps = {"b.wav: inserted"},
         .missing = {1}},
        {.name = "a missing row does not take a file number",
         .rows = {row(1, "a.wav", 7, {}, SampleStatus::missing)},
         .scanned = {file("b.wav", 7)},
         .trusted = true,
         .steps = {"b.wav: inserted"},
         .missing = {1}},
        {.name = "two files swap names",
         .rows = {row(1, "a.wav", 7), row(2, "b.wav", 8)},
         .scanned = {file("a.wav", 8), file("b.wav", 7)},
         .trusted = true,
         .steps = {"a.wav: moved #2", "b.wav: moved #1"},
         .parked = {1, 2}},
        {.name = "renamed, then a new file saved under the old name",
         .rows = {row(1, "a.wav", 7)},
         .scanned = {file("a.wav", 9, 50), file("b.wav", 7)},
         .trusted = true,
         .steps = {"a.wav: inserted", "b.wav: moved #1"},
         .parked = {1}},
        {.name = "a file moved onto a row that stays is no move",
         .rows = {row(1, "a.wav", 7), row(2, "b.wav", 8, {}, SampleStatus::ok, 50)},
         .scanned = {file("b.wav", 7)},
         .trusted = true,
         .steps = {"b.wav: changed #2"},
         .missing = {1}},
        {.name = "a missing row comes back under a new name",
         .rows = {row(1, "a.wav", {}, "X", SampleStatus::missing)},
         .scanned = {file("b.wav")},
         .fingerprints = {{"b.wav", "X"}},
         .reads = {"b.wav"},
         .steps = {"b.wav: moved #1 returned"}},
        {.name = "an unreadable new file is inserted",
         .rows = {row(1, "a.wav", {}, "X")},
         .scanned = {file("b.wav")},
         .reads = {"b.wav"},
         .steps = {"b.wav: inserted"},
         .missing = {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncPlanner::Input input;
        input.rows = c.rows;
        input.scanned = c.scanned;
        input.trustFileNumbers = c.trusted;
        // The input is moved away here, so the lookups below go through c.rows and c.scanned,
        // which hold the same entries at the same positions.
        SyncPlanner planner(std::move(input));

        std::vector<std::string> reads;
        SyncPlanner::Fingerprints fingerprints;
        for (const auto& read : planner.reads()) {
            const auto& path = c.scanned[read.file].relPath;
            reads.push_back(path);
            auto held = c.fingerprints.find(path);
            // An unreadable file is entered with an empty value rather than left out, so the
            // planner gets an answer for each file it asked about.
            fingerprints.emplace(path, held == c.fingerprints.end() ? std::nullopt
                                                                     : std::optional<std::string>(held->second));
        }
        // Compares the order too: files must be asked for in the order they were scanned.
        EXPECT_EQ(reads, c.reads);

        const auto plan = planner.plan(fingerprints);
        std::vector<std::string> steps;
        for (const auto& step : plan.steps) steps.push_back(describe(planner, step));
        EXPECT_EQ(steps, c.steps);
        std::vector<std::int64_t> missing, parked;
        // The plan names rows by position. They become ids here so that they can be compared with
        // the case's lists.
        for (auto index : plan.missing) missing.push_back(c.rows[index].id);
        for (auto index : plan.parked) parked.push_back(c.rows[index].id);
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(parked, c.parked);

        // Every row lands in exactly one place.
        std::map<std::int64_t, int> landed;
        // Parked rows are left out of this count because they also have a moved step. In the swap
        // case rows 1 and 2 are both parked and moved, and would count twice.
        for (const auto& step : plan.steps)
            if (step.row) ++landed[c.rows[*step.row].id];
        for (auto index : plan.missing) ++landed[c.rows[index].id];
        // The size check catches a row that landed nowhere, the loop after it a row that landed
        // twice.
        EXPECT_EQ(landed.size(), c.rows.size());
        for (const auto& [id, times] : landed) EXPECT_EQ(times, 1) << "row " << id;
    }
}

// All three rows still have their files, so nothing vanished and no new file would be read for
// pairing. The reads seen here come from the two other reasons: the request for every new file,
// and the check of joined files.
TEST(SyncPlan, ReadsEveryNewFileWhenAskedAndJoinedFilesThatAreNotSettled) {
    const std::vector<PlanRow> rows = {row(1, "settled.wav"), row(2, "unsettled.wav"), row(3, "grown.wav")};
    const std::vector<ScannedFile> scanned = {file("settled.wav"), file("unsettled.wav"), file("grown.wav", {}, 200),
                                              file("new.wav"), file("joinedNew.wav")};
    SyncPlanner::Input input;
    input.rows = rows;
    input.scanned = scanned;
    input.fingerprintEveryNewFile = true;
    input.joinedPaths = {"settled.wav", "unsettled.wav", "grown.wav", "joinedNew.wav"};
    // grown.wav is settled, yet it is read because its size went from 100 to 200. settled.wav has
    // the same facts as its row and is the one joined file left alone.
    input.settledJoinedPaths = {"settled.wav", "grown.wav"};
    SyncPlanner planner(std::move(input));
    std::vector<std::string> reads;
    for (const auto& read : planner.reads()) {
        // The positions refer to the planner's own copy of the scan, which has the same order as
        // the local vector.
        reads.push_back(scanned[read.file].relPath + (read.isNew ? " new" : "") +
                        (read.needsJoinedCheck ? " joined" : ""));
    }
    EXPECT_EQ(reads, (std::vector<std::string>{"unsettled.wav joined", "grown.wav joined", "new.wav new",
                                               "joinedNew.wav new joined"}));
}

// Both rows lost their files, so both new files are read. Whether a snapshot is needed then
// depends on whose content the new file has: "J" belongs to a joined row, "P" to a plain one, and
// unreadable content matches neither.
TEST(SyncPlan, ANewFileNeedsASnapshotWhenItsContentContinuesAJoinedFile) {
    const std::vector<PlanRow> rows = {row(1, "joined.wav", {}, "J"), row(2, "plain.wav", {}, "P")};
    const std::vector<ScannedFile> scanned = {file("a.wav"), file("b.wav")};
    SyncPlanner::Input input;
    input.rows = rows;
    input.scanned = scanned;
    input.joinedPaths = {"joined.wav"};
    SyncPlanner planner(std::move(input));
    // Stops the test here if nothing is to be read, since front() on an empty vector is undefined.
    ASSERT_EQ(planner.reads().size(), 2u);
    const auto& read = planner.reads().front();
    EXPECT_TRUE(planner.needsSnapshot(read, "J"));
    EXPECT_FALSE(planner.needsSnapshot(read, "P"));
    EXPECT_FALSE(planner.needsSnapshot(read, std::nullopt));
}

// A reader that answers from a table and never touches the disk.
class TableReader : public SyncFileReader {
public:
    std::map<std::string, std::string> contents;
    // Collects the requested paths in order over all calls, so a test can prove which files were
    // read and that others were not.
    std::vector<std::string> asked;

    // With false, the first sync below, which only adds a file, has no reason to ask for content.
    bool fingerprintsEveryNewFile() const override { return false; }
    // Gives one answer per requested path in the same order, with an empty one for a path not in
    // the table, so callers can match answers by position.
    std::vector<std::optional<std::string>> fingerprints(const std::string&, const std::vector<std::string>& relPaths,
                                                         const std::function<bool()>&) override {
        std::vector<std::optional<std::string>> out;
        for (const auto& path : relPaths) {
            asked.push_back(path);
            auto found = contents.find(path);
            out.push_back(found == contents.end() ? std::nullopt : std::optional<std::string>(found->second));
        }
        return out;
    }
    std::optional<JoinedFileFingerprint::Snapshot> joinedSnapshot(const std::filesystem::path&,
                                                                  const std::function<bool()>&) override {
        return std::nullopt;
    }
    std::optional<JoinedFileFingerprint::Identity> identity(const std::filesystem::path&) override {
        return std::nullopt;
    }
};

// The first sync adds a.wav without reading it. The second finds a.wav gone and renamed.wav new,
// asks the reader for the new file's content, and moves the row because both hold "A".
TEST_F(StoreFixture, SyncLearnsFileContentsOnlyFromItsReader) {
    // None of these files exists: the reader speaks for them.
    TableReader reader;
    reader.contents = {{"a.wav", "A"}, {"renamed.wav", "A"}};
    const std::vector<ScannedFile> first = {file("a.wav")};
    // Counts not named in the expected SyncResult keep their defaults, so this also claims that
    // nothing moved or went missing.
    EXPECT_EQ(store->folderSync().sync(rootID, first, {}, noVolume, reader), (SyncResult{.added = 1}));
    EXPECT_TRUE(reader.asked.empty());  // nothing vanished, nothing to pair
    // The first sync read nothing, so the row's content is filled in by hand to give the second
    // sync something to match. The table holds a single sample, so no WHERE is needed.
    db().run("UPDATE samples SET fingerprint = 'A'");
    const auto id = idOf("a.wav");

    const std::vector<ScannedFile> second = {file("renamed.wav")};
    EXPECT_EQ(store->folderSync().sync(rootID, second, {}, noVolume, reader), (SyncResult{.moved = 1}));
    EXPECT_EQ(reader.asked, std::vector<std::string>{"renamed.wav"});
    // The same id shows that the row was moved and not replaced, so data that refers to the sample
    // by id stays attached.
    EXPECT_EQ(idOf("renamed.wav"), id);
}

}  // namespace
}  // namespace velk::test
