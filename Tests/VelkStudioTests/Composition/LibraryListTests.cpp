#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/Library/LibraryColumn.hpp"
#include "VelkStudio/Coordination/LibraryList/LibraryListCoordinator.hpp"
#include "ListFakes.hpp"

namespace velk {
namespace {

using RowRun = std::pair<std::int64_t, std::int64_t>;
using test::FakeListModel;
using test::FakeTable;
using test::list;
using test::moments;
using test::part;
using test::record;

// Each line as text: "s3" for a sample line, "part:kick" and "at:10".
std::vector<std::string> shown(const ListLines& lines) {
    std::vector<std::string> out;
    for (std::int64_t row = 0; row < lines.rowCount(); ++row) {
        if (const auto* f = lines.folder(row)) {
            out.push_back("folder:" + f->folder.id());
            continue;
        }
        const auto line = lines.line(row);
        if (const auto* p = line ? std::get_if<LibraryTableRow::Part>(&line->value) : nullptr) {
            EXPECT_EQ(lines.joinedPart(row), p->part);
            out.push_back("part:" + p->part.name);
        } else if (const auto* t = line ? std::get_if<LibraryTableRow::Timestamp>(&line->value) : nullptr) {
            EXPECT_EQ(lines.timestamp(row), t->line);
            out.push_back("at:" + std::to_string(static_cast<int>(t->line.span.start)));
        } else {
            out.push_back(lines.sample(row)->name);
        }
    }
    return out;
}

TEST(ListLinesTest, PlainUntilAnExpansionIsShown) {
    ListLines lines;
    lines.rebuild(list({record(1), record(2, true), record(3)}));
    EXPECT_TRUE(lines.isPlain());
    EXPECT_EQ(lines.sample(1)->id, 2);
    EXPECT_EQ(lines.sample(3), nullptr);
    EXPECT_EQ(lines.sample(-1), nullptr);

    // Expanded but filtered out: plain again; back in: expanded, the loaded
    // parts still there.
    lines.expandedJoined = {2};
    lines.joinedParts[2] = {part(3, "s3"), part(std::nullopt, "lost")};
    lines.rebuild(list({record(1), record(2, true), record(3)}, {1, 3}));
    EXPECT_TRUE(lines.isPlain());
    lines.rebuild(list({record(1), record(2, true), record(3)}));
    EXPECT_EQ(shown(lines), (std::vector<std::string>{"s1", "s2", "part:s3", "part:lost", "s3"}));

    // Expanded with no parts (not loaded, or none): lines all the same.
    lines.joinedParts.clear();
    lines.rebuild(list({record(1), record(2, true), record(3)}));
    EXPECT_FALSE(lines.isPlain());
    EXPECT_EQ(lines.rowCount(), 3);
}

TEST(ListLinesTest, AnIdResolvesToTheFirstLineShowingIt) {
    ListLines lines;
    lines.expandedJoined = {1};
    lines.joinedParts[1] = {part(3, "s3"), part(9, "removed"), part(std::nullopt, "outside")};
    const std::vector<SampleRecord> library{record(1, true), record(2), record(3)};
    lines.rebuild(list(library));
    ASSERT_EQ(shown(lines), (std::vector<std::string>{"s1", "part:s3", "part:removed", "part:outside", "s2", "s3"}));
    EXPECT_EQ(lines.rowOf(3), 1);
    EXPECT_EQ(lines.rowOf(2), 4);
    EXPECT_EQ(lines.rowOf(9), std::nullopt);
    // Every line standing for 3, for redrawing after it changed.
    EXPECT_EQ(lines.rowsShowing(3), (std::vector<std::int64_t>{1, 5}));
    // Parts without a source in the library: shown, no record, not selectable.
    EXPECT_EQ(lines.sample(2), nullptr);
    EXPECT_FALSE(lines.shouldSelectRow(2, {}));
    EXPECT_FALSE(lines.shouldSelectRow(3, {}));
    EXPECT_TRUE(lines.shouldSelectRow(1, {}));
    // Unreachable folders cannot be selected.
    EXPECT_FALSE(lines.shouldSelectRow(4, {1}));
    EXPECT_EQ(lines.childRange(1), RowRun(1, 4));
}

TEST(ListLinesTest, MomentsNeedMoreThanOneTimestampAndASound) {
    const std::vector<SampleRecord> library{record(1), record(2), record(3)};
    ListLines lines;
    lines.segmentMatches = {{1, moments(3)}, {2, moments(1)}, {3, moments(2, std::nullopt)}};
    lines.expandedTimestamps = {1, 2, 3, 42};
    lines.rebuild(list(library));
    EXPECT_EQ(shown(lines), (std::vector<std::string>{"s1", "at:0", "at:10", "at:20", "s2", "s3"}));
    // Unlisted ids are forgotten; the moments stand for their recording.
    EXPECT_FALSE(lines.expandedTimestamps.contains(42));
    EXPECT_EQ(lines.sample(2)->id, 1);
    EXPECT_EQ(lines.rowsShowing(1), (std::vector<std::int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(lines.timestampDisclosure(library[0]), (TimestampDisclosure{3, 1, true}));
    EXPECT_EQ(lines.timestampDisclosure(library[1]), std::nullopt);
}

TEST(ListLinesTest, PoolOutlineReplacesTheLines) {
    ListLines lines;
    lines.expandedJoined = {1};
    lines.joinedParts[1] = {part(2, "s2")};
    PoolLayout pool;
    pool.drive = "card";
    pool.folders = {DevicePoolFolder{"Kicks", {"Kicks"}, 1, {}}, DevicePoolFolder{"Snares", {"Snares"}, 1, {}}};
    pool.closed = {"snares"};
    lines.pool = pool;
    const auto placement = [](const SampleRecord& r) {
        return r.id == 1 ? std::vector<std::string>{"kicks"} : r.id == 2 ? std::vector<std::string>{"Snares"}
                                                                         : std::vector<std::string>{"Elsewhere"};
    };
    lines.rebuild(list({record(1, true), record(2), record(3)}), placement);
    EXPECT_EQ(shown(lines), (std::vector<std::string>{"folder:Kicks", "s1", "folder:Snares", "s3"}));
    EXPECT_TRUE(lines.isGroupRow(0));
    EXPECT_FALSE(lines.shouldSelectRow(0, {}));
    EXPECT_EQ(lines.rowOf(3), 3);
    EXPECT_EQ(lines.rowOf(2), std::nullopt);
    // The expansions wait for the outline to end.
    EXPECT_EQ(lines.expandedJoined, std::set<std::int64_t>{1});
}

TEST(ListRowLookupTest, EightLinearLookupsThenOneMap) {
    std::vector<SampleRecord> library;
    for (int id = 1; id <= 20; ++id) library.push_back(record(id));
    auto rows = std::make_shared<const SampleRowList>(list(library, {5, 4, 3}));
    ListRowLookup lookup = ListRowLookup::plain(rows);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(lookup[3], 2);
    EXPECT_FALSE(lookup.hasMap());
    EXPECT_EQ(lookup.linearLookups(), 8);
    EXPECT_EQ(lookup[20], std::nullopt);
    EXPECT_TRUE(lookup.hasMap());
    EXPECT_EQ(lookup[5], 0);
    EXPECT_EQ(lookup.linearLookups(), 8);
}

// ---- The coordinator over a model and a table of our own.

std::vector<std::string> titles(const std::optional<std::vector<SampleMenuEntry>>& entries) {
    std::vector<std::string> out;
    if (entries)
        for (const auto& entry : *entries) out.push_back(entry.title);
    return out;
}

class LibraryListCoordinatorTest : public testing::Test {
protected:
    LibraryListCoordinatorTest() {
        auto owned = std::make_unique<FakeListModel>();
        model = owned.get();
        list = std::make_unique<LibraryListCoordinator>(std::move(owned), queue);
        list->runInBackground = [this](std::function<void()> job) { background.push_back(std::move(job)); };
        list->attach(&table);
    }

    void show(std::vector<SampleRecord> library, std::vector<std::int64_t> listed = {}) {
        model->rows = test::list(library, std::move(listed));
        ++model->given.listViewRevision;
    }
    void showCount(std::int64_t count) {
        std::vector<SampleRecord> library;
        for (std::int64_t id = 1; id <= count; ++id) library.push_back(record(id));
        show(std::move(library));
    }
    ListUpdate update() {
        table.calls.clear();
        const ListUpdate done = list->update();
        queue.runPending();
        return done;
    }
    void runBackground() {
        auto jobs = std::exchange(background, {});
        for (auto& job : jobs) job();
        queue.runPending();
    }

    ManualMainQueue queue;
    FakeListModel* model = nullptr;
    FakeTable table;
    std::vector<std::function<void()>> background;
    std::unique_ptr<LibraryListCoordinator> list;
};

TEST_F(LibraryListCoordinatorTest, TheUpdateChoice) {
    // The first update reloads, even when empty, and shows no stripes.
    EXPECT_EQ(update().reload, ListUpdate::Reload::all);
    EXPECT_FALSE(table.striped);

    showCount(10'000);
    update();
    EXPECT_EQ(table.calls, (std::vector<std::string>{"insert 10000", "visible"}));
    EXPECT_TRUE(table.striped);
    showCount(30'000);
    update();
    EXPECT_EQ(table.calls, (std::vector<std::string>{"insert 20000", "visible"}));
    showCount(10'000);
    EXPECT_EQ(update().reload, ListUpdate::Reload::all);
    showCount(5'000);
    update();
    EXPECT_EQ(table.calls, (std::vector<std::string>{"remove 5000", "visible"}));

    // A listed record changed: its row only; an unlisted one: nothing.
    model->changes = {7};
    ++model->given.recordChangeRevision;
    EXPECT_EQ(update().rows, std::vector<std::int64_t>{6});
    model->changes = {70'000};
    ++model->given.recordChangeRevision;
    EXPECT_EQ(update().reload, ListUpdate::Reload::none);

    // The edit itself shows: the lines read the edited record.
    model->rows.table.modify(9, [](SampleRecord& r) { r.favorite = true; });
    model->changes = {9};
    ++model->given.recordChangeRevision;
    EXPECT_EQ(update().rows, std::vector<std::int64_t>{8});
    EXPECT_TRUE(list->sample(8)->favorite);

    // Drum tracks alone: the rows on screen.
    table.onScreen = {20, 21, 22};
    model->given.drumTracks = {{1, 1}};
    const ListUpdate drums = update();
    EXPECT_EQ(drums.reload, ListUpdate::Reload::rows);
    EXPECT_EQ(drums.rows, (std::vector<std::int64_t>{20, 21, 22}));

    // Nothing changed: nothing done.
    EXPECT_EQ(update(), ListUpdate{});
    EXPECT_TRUE(table.calls.empty());

    // Down to nothing: no stripes.
    show({});
    update();
    EXPECT_FALSE(table.striped);
}

TEST_F(LibraryListCoordinatorTest, ShuffleSeedAndSortIndicator) {
    showCount(5);
    update();
    model->given.shuffleSeed = 7;
    EXPECT_TRUE(update().scrolledToTop);
    ++model->given.listViewRevision;
    EXPECT_FALSE(update().scrolledToTop);

    // A sort chosen elsewhere moves the indicator once.
    model->given.sort = LibrarySortChoice{LibrarySortChoice::Column::bpm, false};
    update();
    EXPECT_EQ(std::count(table.calls.begin(), table.calls.end(), "sort"), 1);
    update();
    EXPECT_EQ(std::count(table.calls.begin(), table.calls.end(), "sort"), 0);
}

TEST_F(LibraryListCoordinatorTest, NewMatchesForgetMomentExpansionsAndRebuild) {
    showCount(3);
    model->given.segmentMatches = {{2, moments(3)}};
    update();
    list->toggle(*list->sample(1));
    EXPECT_EQ(list->rowCount(), 6);
    model->given.segmentMatches = {{2, moments(4)}};
    const ListUpdate done = update();
    EXPECT_TRUE(done.rebuilt);
    EXPECT_TRUE(list->lines().expandedTimestamps.empty());
    EXPECT_EQ(list->rowCount(), 3);
}

TEST_F(LibraryListCoordinatorTest, EveryLineOfAChangedSampleIsRefreshed) {
    // Sample 3 is a part line of the joined sample 1 and its own row below.
    show({record(1, true), record(2), record(3)});
    update();
    list->lines().joinedParts[1] = {part(3, "s3")};
    list->lines().expandedJoined = {1};
    ++model->given.listViewRevision;
    update();
    ASSERT_EQ(list->rowCount(), 4);
    model->changes = {3};
    ++model->given.recordChangeRevision;
    EXPECT_EQ(update().rows, (std::vector<std::int64_t>{1, 3}));
}

TEST_F(LibraryListCoordinatorTest, SelectionShownAndRepaired) {
    show({record(1, true), record(2), record(3), record(4)});
    update();
    // A child line's selection stays on it.
    list->lines().joinedParts[1] = {part(3, "s3")};
    list->lines().expandedJoined = {1};
    ++model->given.listViewRevision;
    update();
    table.selected = {3};  // sample 3's own row, below its part line
    model->state.setIDs({3});
    update();
    EXPECT_EQ(table.selected, std::vector<std::int64_t>{3});
    table.selected.clear();
    update();
    EXPECT_EQ(table.selected, std::vector<std::int64_t>{1});  // the first line showing 3

    // Samples that leave the list leave the selection; the focus moves to
    // the smallest id left.
    model->state.setIDs({2, 3, 4});
    model->state.setSelectedID(2);
    show({record(1, true), record(2), record(3), record(4)}, {1, 3, 4});
    EXPECT_TRUE(update().repairQueued);
    EXPECT_EQ(model->state.selectedIDs(), (std::set<std::int64_t>{3, 4}));
    EXPECT_EQ(model->state.selectedID(), 3);

    // None left: nothing selected or focused.
    show({record(1, true)});
    update();
    EXPECT_TRUE(model->state.selectedIDs().empty());
    EXPECT_EQ(model->focused.back(), std::nullopt);
    EXPECT_TRUE(table.selected.empty());

    // Missing files cannot stay selected.
    show({record(1, true), record(2)});
    model->state.setIDs({2});
    model->unavailable = {1};
    update();
    EXPECT_TRUE(model->state.selectedIDs().empty());
}

TEST_F(LibraryListCoordinatorTest, PartsLoadInTheBackgroundUnderTheVersion) {
    std::vector<std::filesystem::path> asked;
    model->reader = std::make_shared<JoinedPartsReader>([&](const std::filesystem::path& url) {
        asked.push_back(url);
        return std::vector<JoinedPart>{part(2, "s2")};
    });
    show({record(1, true), record(2)});
    update();
    list->toggleJoined(*list->sample(0));
    // The sample line at once, the parts after the load.
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_FALSE(list->lines().isPlain());
    runBackground();
    EXPECT_EQ(asked, std::vector<std::filesystem::path>{"/music/s1.wav"});
    EXPECT_EQ(list->rowCount(), 3);

    // Two quick requests: only the second is applied.
    list->lines().joinedParts.clear();
    list->refreshExpandedJoinedParts(false);
    auto first = std::exchange(background, {});
    list->refreshExpandedJoinedParts(false);
    first.front()();
    queue.runPending();
    EXPECT_TRUE(list->lines().joinedParts.empty());
    runBackground();
    EXPECT_EQ(list->lines().joinedParts.size(), 1u);

    // A load that ends after the library closed is dropped.
    list->lines().joinedParts.clear();
    list->refreshExpandedJoinedParts(false);
    model->reader->close();
    runBackground();
    EXPECT_TRUE(list->lines().joinedParts.empty());
}

TEST_F(LibraryListCoordinatorTest, CollapsingMovesTheSelectionOutOfTheChildLines) {
    show({record(1, true), record(2), record(3), record(4)});
    update();
    list->lines().joinedParts[1] = {part(2, "s2"), part(3, "s3")};
    list->toggleJoined(*list->sample(0));
    ASSERT_EQ(list->rowCount(), 6);
    // Two part lines and an unrelated row: the unrelated row's sample.
    table.selected = {1, 2, 5};
    model->state.setIDs({2, 3, 4});
    list->toggleJoined(*list->sample(0));
    EXPECT_EQ(model->state.selectedIDs(), std::set<std::int64_t>{4});

    // Only part lines: the joined sample itself, focused.
    list->lines().joinedParts[1] = {part(2, "s2"), part(3, "s3")};
    list->toggleJoined(*list->sample(0));
    table.selected = {1, 2};
    model->state.setIDs({2, 3});
    list->toggleJoined(*list->sample(0));
    EXPECT_EQ(model->state.selectedIDs(), std::set<std::int64_t>{1});
    EXPECT_EQ(model->focused.back(), 1);
}

// ---- The user's side: clicks, keys, drags, menus, sorting.

TEST_F(LibraryListCoordinatorTest, ClicksSelectAndPlay) {
    using Play = FakeListModel::Play;
    std::vector<SampleRecord> library;
    for (std::int64_t id = 1; id <= 7; ++id) library.push_back(record(id));
    library[6].status = SampleStatus::missing;
    show(library);
    update();
    const auto click = [&](std::vector<std::int64_t> rows, std::optional<std::int64_t> at) {
        table.selected = std::move(rows);
        list->selectionDidChange(at);
    };

    // A click: that sample alone, played.
    click({1}, 1);
    EXPECT_EQ(model->state.selectedIDs(), std::set<std::int64_t>{2});
    EXPECT_EQ(model->plays, (std::vector<Play>{{2, false}}));
    // Ctrl-click adds and plays the added one, keeping the rest.
    click({1, 3}, 3);
    EXPECT_EQ(model->state.selectedIDs(), (std::set<std::int64_t>{2, 4}));
    EXPECT_EQ(model->plays.back(), (Play{4, true}));
    click({1, 3, 4}, 4);
    // Ctrl-click away: fewer samples, nothing played.
    const std::size_t played = model->plays.size();
    click({1, 4}, 3);
    EXPECT_EQ(model->state.selectedIDs(), (std::set<std::int64_t>{2, 5}));
    EXPECT_EQ(model->plays.size(), played);
    // Shift-click: the range, only the clicked row played.
    click({1}, 1);
    click({1, 2, 3, 4}, 4);
    EXPECT_EQ(model->state.selectedIDs(), (std::set<std::int64_t>{2, 3, 4, 5}));
    EXPECT_EQ(model->plays.back(), (Play{5, true}));
    EXPECT_EQ(model->plays.size(), played + 2);
    // A change without a key or press plays nothing.
    click({0, 1}, std::nullopt);
    EXPECT_EQ(model->plays.size(), played + 2);

    // An empty selection keeps the focus and plays nothing.
    const auto focus = model->state.selectedID();
    click({}, std::nullopt);
    EXPECT_TRUE(model->state.selectedIDs().empty());
    EXPECT_EQ(model->state.selectedID(), focus);
    EXPECT_EQ(model->plays.size(), played + 2);

    // A missing file never plays, clicked or clicked again.
    click({6}, 6);
    list->reclick(6);
    EXPECT_EQ(model->plays.size(), played + 2);
    // A re-click replays the row from the start.
    click({2}, 2);
    list->reclick(2);
    EXPECT_EQ(model->plays.back(), (Play{3, false}));
    EXPECT_EQ(model->plays.size(), played + 4);
}

TEST_F(LibraryListCoordinatorTest, AMatchingMomentPlaysItsRecordingFromThere) {
    showCount(3);
    model->given.segmentMatches = {{2, moments(3)}};
    update();
    ASSERT_EQ(list->expansion(1), false);
    list->setExpanded(1, true);
    ASSERT_EQ(list->rowCount(), 6);  // s1, s2, at:0, at:10, at:20, s3
    EXPECT_EQ(list->expansion(1), true);
    EXPECT_EQ(list->expansion(3), std::nullopt);
    table.selected = {3};
    list->selectionDidChange(3);
    EXPECT_TRUE(model->plays.empty());  // not from the start
    EXPECT_EQ(model->marks, std::vector<double>{10});
    EXPECT_EQ(model->state.selectedID(), 2);
    // The recording and its moment are one sample.
    EXPECT_EQ(list->idsOfRows({1, 3, 4, 5}), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(list->idsOfRows({3, 5}, true), (std::vector<std::int64_t>{3}));
}

TEST_F(LibraryListCoordinatorTest, DraggedRowsCarryTheirFilesOnceAndCountOneBatch) {
    std::vector<SampleRecord> library{record(1), record(2), record(3), record(4)};
    library[1].status = SampleStatus::missing;
    show(library);
    model->given.segmentMatches = {{4, moments(2)}};
    update();
    // Three rows, one missing: two files, two grabs, rows ascending.
    auto drag = list->startDrag({2, 0, 1});
    EXPECT_EQ(drag.files, (std::vector<std::filesystem::path>{"/music/s1.wav", "/music/s3.wav"}));
    EXPECT_EQ(drag.names, (std::vector<std::string>{"s1", "s3"}));
    EXPECT_EQ(model->grabs, (std::vector<std::vector<std::int64_t>>{{1, 3}}));
    // A recording with one of its moments: one file, one grab.
    list->setExpanded(3, true);
    ASSERT_TRUE(list->lines().timestamp(4));
    drag = list->startDrag({3, 4});
    EXPECT_EQ(drag.ids, std::vector<std::int64_t>{4});
    // A moment alone carries nothing.
    EXPECT_TRUE(list->dragOf({4}).files.empty());
}

TEST_F(LibraryListCoordinatorTest, TheMenuRowsCallFor) {
    std::vector<SampleRecord> library{record(1), record(2), record(3), record(4)};
    library[1].status = SampleStatus::missing;
    library[2].status = SampleStatus::missing;
    library[2].rootID = 2;
    show(library);
    update();
    struct Case {
        std::vector<std::int64_t> rows;
        std::vector<std::string> menu;
    };
    const std::vector<Case> cases{
        {{0, 3}, {"menu 1 4"}},
        {{3, 0, 3}, {"menu 4 1"}},             // the given order, each id once
        {{1}, {"Remove from Library…"}},       // one missing file
        {{1, 0}, {"menu 2 1"}},                // with an available one: the full menu
        {{2}, {}},                             // missing on a connected drive: no menu
        {{9}, {}},                             // no sample
    };
    for (const Case& c : cases) EXPECT_EQ(titles(list->menuForRows(c.rows)), c.menu) << c.rows.front();
    EXPECT_FALSE(list->menuForRows({9}).has_value());
}

TEST_F(LibraryListCoordinatorTest, PoolFolderRowsOpenTheirOwnMenuAndToggle) {
    show({record(1), record(2)});
    update();
    PoolLayout pool;
    pool.drive = "d";
    pool.folders = {DevicePoolFolder{"Kicks", {"Kicks"}, 1, {}}};
    model->given.pool = pool;
    list->poolPlacement = [](const SampleRecord&) { return std::vector<std::string>{"Kicks"}; };
    update();
    ASSERT_EQ(list->rowCount(), 3);
    ASSERT_TRUE(list->lines().folder(0));
    EXPECT_EQ(titles(list->menuForRows({0})), std::vector<std::string>{"folder Kicks"});
    // With other rows the folder is skipped: samples only.
    EXPECT_EQ(titles(list->menuForRows({0, 2})), std::vector<std::string>{"menu 2"});
    EXPECT_EQ(list->expansion(0), true);
    list->setExpanded(0, false);
    EXPECT_EQ(model->folderToggles, std::vector<std::vector<std::string>>{{"Kicks"}});
}

TEST_F(LibraryListCoordinatorTest, PoolRowsArePlacedByTheDrivesProfile) {
    // Without a connected drive the first built-in profile (the Squid) reads
    // the paths below its device root: only files inside its pool folder are
    // in a pool folder.
    SampleRecord kick = record(1), bank = record(2), loose = record(3);
    kick.relPath = "Pool/Kicks/k.wav";
    bank.relPath = "Bank 1/1/b.wav";
    loose.relPath = "Kicks/l.wav";
    show({kick, bank, loose});
    update();
    PoolLayout pool;
    pool.drive = "gone";
    pool.folders = {DevicePoolFolder{"Kicks", {"Kicks"}, 1, {}}};
    model->given.pool = pool;
    update();
    // Each row as the outline shows it: a folder's name, else the sample id.
    std::vector<std::string> rows;
    for (std::int64_t row = 0; row < list->rowCount(); ++row) {
        const auto* folder = list->lines().folder(row);
        const SampleRecord* sample = list->lines().sample(row);
        rows.push_back(folder ? "folder" : sample ? std::to_string(sample->id) : "?");
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"2", "3", "folder", "1"}));
}

TEST_F(LibraryListCoordinatorTest, AHeaderClickFlipsOnceWithOneRequest) {
    using Column = LibrarySortChoice::Column;
    showCount(3);
    model->given.sort = {Column::bpm, true};
    update();
    list->sortClicked(Column::bpm);
    EXPECT_EQ(model->sorts, (std::vector<LibrarySortChoice>{{Column::bpm, false}}));
    // The new order arrives: the header already shows it.
    model->given.sort = {Column::bpm, false};
    update();
    EXPECT_EQ(std::count(table.calls.begin(), table.calls.end(), "sort"), 0);
    list->sortClicked(Column::size);
    EXPECT_EQ(model->sorts.back(), (LibrarySortChoice{Column::size, true}));
}

TEST_F(LibraryListCoordinatorTest, KeysGoThroughTheKeyTable) {
    showCount(2);
    update();
    KeyPress f;
    f.text = "f";
    EXPECT_FALSE(list->handleKey(f));
    model->context.hasActionTargets = true;
    EXPECT_TRUE(list->handleKey(f));
    KeyPress five;
    five.text = "5";
    model->cues = 3;
    EXPECT_TRUE(list->handleKey(five));  // consumed, nothing done
    EXPECT_EQ(model->keys, std::vector<KeyRoute>{{"toggleFavorite"}});
}

// ---- What the lines say to assistive technology.

// Every column of the table by index, these shown.
LibraryAXColumns axColumns(std::vector<int> visible) {
    LibraryAXColumns columns;
    for (const auto& column : LibraryColumn::all()) columns.ids.emplace_back(column.id());
    columns.visible = std::move(visible);
    return columns;
}

// A line as text: per column "index=value (label): leaves", each leaf
// "role:label" or "role=value", with "!" for a disabled one.
std::vector<std::string> spoken(const std::optional<LibraryAXLine>& line) {
    std::vector<std::string> out;
    if (!line) return out;
    for (const auto& column : line->columns) {
        std::string text = std::to_string(column.index) + "=" + column.value.value_or("-");
        if (column.label) text += " (" + *column.label + ")";
        text += ":";
        for (const auto& leaf : column.leaves) {
            text += " " + std::string(toString(leaf.role)) + (leaf.label ? ":" + *leaf.label : "") +
                    (leaf.value ? "=" + *leaf.value : "") + (leaf.isEnabled ? "" : "!");
        }
        out.push_back(text);
    }
    return out;
}

LibraryAXLine::Leaf button(const std::optional<LibraryAXLine>& line, std::size_t index) {
    std::vector<LibraryAXLine::Leaf> buttons;
    for (const auto& column : line->columns)
        for (const auto& leaf : column.leaves)
            if (leaf.press) buttons.push_back(leaf);
    return buttons.at(index);
}

TEST_F(LibraryListCoordinatorTest, SampleRowsSpeakTheirColumnsStatusAndDisclosures) {
    const int name = 0;
    const int bpm = static_cast<int>(
        std::find_if(LibraryColumn::all().begin(), LibraryColumn::all().end(),
                     [](const LibraryColumn& c) { return c.id() == "bpm"; }) - LibraryColumn::all().begin());
    std::vector<SampleRecord> library{record(1), record(2), record(3, true), record(4)};
    library[1].rootID = 2;  // its drive is gone
    library[0].bpm = 120;
    show(library);
    model->given.segmentMatches = {{1, moments(5)}, {2, moments(3)}};
    model->given.drumTracks = {{4, 1}};
    model->unavailable = {2};
    update();
    const auto columns = axColumns({bpm, name});

    // Other columns their text; the name column its status and buttons.
    EXPECT_EQ(spoken(list->axLine(0, columns)),
              (std::vector<std::string>{std::to_string(bpm) + "=120:",
                                        "0=s1: button:Show all 5 timestamps button:Show all 5 timestamps"}));
    EXPECT_EQ(spoken(list->axLine(1, columns))[1],
              "0=s2: image:Not Found button:Show all 3 timestamps! button:Show all 3 timestamps!");
    EXPECT_EQ(spoken(list->axLine(2, columns))[1], "0=s3: button:Expand joined sample");
    EXPECT_EQ(spoken(list->axLine(3, columns))[1], "0=s4: image:Loaded in the drum machine");
    EXPECT_EQ(list->axLine(4, columns), std::nullopt);
    // A column the list does not know is left out.
    LibraryAXColumns unknown = columns;
    unknown.ids[static_cast<std::size_t>(bpm)] = "nonsense";
    EXPECT_EQ(spoken(list->axLine(0, unknown)).size(), 1u);

    // Either button of the collapsed moments expands them, and the line then
    // offers one button to collapse.
    button(list->axLine(0, columns), 1).press();
    EXPECT_TRUE(list->lines().expandedTimestamps.contains(1));
    EXPECT_EQ(list->rowCount(), 9);
    EXPECT_EQ(spoken(list->axLine(0, columns))[1], "0=s1: button:Show fewer timestamps");
    button(list->axLine(0, columns), 0).press();
    EXPECT_EQ(list->rowCount(), 4);

    // A button described before its match went does nothing; so does one
    // that outlives the list.
    const auto stale = button(list->axLine(0, columns), 0);
    model->given.segmentMatches = {};
    update();
    stale.press();
    EXPECT_EQ(list->rowCount(), 4);
    const auto orphan = button(list->axLine(2, columns), 0);
    list.reset();
    orphan.press();
}

TEST_F(LibraryListCoordinatorTest, ChildLinesSpeakOnTheNameColumnOrColumnZero) {
    show({record(1, true), record(2), record(3)});
    model->given.segmentMatches = {{3, moments(2)}};
    update();
    list->lines().joinedParts[1] = {part(2, "s2"), part(std::nullopt, "lost")};
    list->toggleJoined(*list->sample(0));
    list->toggle(*list->sample(4));
    ASSERT_EQ(list->rowCount(), 7);

    LibraryAXColumns columns = axColumns({3, 0});
    EXPECT_EQ(spoken(list->axLine(1, columns)), std::vector<std::string>{"0=s2: image:Source sample"});
    EXPECT_EQ(spoken(list->axLine(2, columns)),
              std::vector<std::string>{"0=lost: image:Source sample text=Not in library"});
    EXPECT_EQ(spoken(list->axLine(5, columns)),
              std::vector<std::string>{"0=at 0:00 (Play dog_bark from 0:00): image:dog_bark"});
    // A table without a "name" column: column 0.
    columns.ids = {"bpm", "key", "name2", "tags"};
    columns.visible = {2, 1};
    EXPECT_EQ(list->axLine(1, columns)->columns.front().index, 0);
    EXPECT_EQ(list->axLine(6, columns)->columns.front().index, 0);
    columns.ids = {"bpm", "key", "name"};
    EXPECT_EQ(list->axLine(6, columns)->columns.front().index, 2);

    // The joined sample's one button collapses it and moves the selection
    // out of its parts.
    table.selected = {1};
    model->state.setIDs({2});
    const auto line = list->axLine(0, axColumns({0}));
    EXPECT_EQ(spoken(line), std::vector<std::string>{"0=s1: button:Collapse joined sample"});
    button(line, 0).press();
    EXPECT_EQ(list->rowCount(), 5);
    EXPECT_EQ(model->state.selectedIDs(), std::set<std::int64_t>{1});
}

TEST_F(LibraryListCoordinatorTest, FolderRowsSpeakInEveryColumnAndCannotBeSelected) {
    show({record(1), record(2)});
    PoolLayout pool;
    pool.drive = "card";
    pool.folders = {DevicePoolFolder{"Kicks", {"Kicks"}, 4, {}}, DevicePoolFolder{"Snares", {"Snares"}, 2, {}}};
    pool.closed = {"snares"};
    model->given.pool = pool;
    list->poolPlacement = [](const SampleRecord& r) {
        return std::vector<std::string>{r.id == 1 ? "Kicks" : "Snares"};
    };
    update();
    ASSERT_TRUE(list->lines().folder(0));
    EXPECT_EQ(spoken(list->axLine(0, axColumns({0, 4}))),
              (std::vector<std::string>{"0=Kicks: image:Open text=4", "4=Kicks: image:Open text=4"}));
    EXPECT_EQ(spoken(list->axLine(2, axColumns({0})))[0], "0=Snares: image:Closed text=2");

    // Selecting through assistive technology: a folder or a missing file's
    // row changes nothing; a sample row is added, then removed.
    list->axSelect(0, true);
    EXPECT_TRUE(list->axSelectedRows().empty());
    list->axSelect(1, true);
    EXPECT_EQ(list->axSelectedRows(), std::vector<std::int64_t>{1});
    list->axSelect(1, false);
    EXPECT_TRUE(list->axSelectedRows().empty());
    model->unavailable = {1};
    list->axSelect(1, true);
    list->chooseRows({0, 1, 2});
    EXPECT_TRUE(list->axSelectedRows().empty());
}

}  // namespace
}  // namespace velk
