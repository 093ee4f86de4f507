#pragma once

// A small library, its visible rows, and a model and a table of our own for
// the sample list's coordinator, without the application or a display.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/LibraryList/LibraryListCoordinator.hpp"

namespace velk::test {

// Id 7 becomes "s7" at "s7.wav" below "/music". The root is 1 whatever the id, so a test that
// needs another root must set rootID afterwards.
inline SampleRecord record(std::int64_t id, bool joined = false) {
    SampleRecord made{};
    made.id = id;
    made.rootID = 1;
    made.rootPath = "/music";
    made.relPath = "s" + std::to_string(id) + ".wav";
    made.name = "s" + std::to_string(id);
    made.ext = "wav";
    made.status = SampleStatus::ok;
    made.isJoined = joined;
    return made;
}

inline JoinedPart part(std::optional<std::int64_t> source, std::string name) {
    JoinedPart made;
    made.sourceID = source;
    made.name = std::move(name);
    // Reads made.name because the parameter was moved from on the line above. The path is filled
    // in even when the part has no source id.
    made.sourceURL = "/music/" + made.name + ".wav";
    return made;
}

// The moments are one second long and start ten seconds apart: a count of 3 gives 0 to 1, 10 to 11
// and 20 to 21. A count of 0 leaves the match without timestamps.
inline SegmentMatch moments(int count, std::optional<std::string> sound = "dog_bark") {
    SegmentMatch match{0, 1, 0.9f, std::move(sound), {}};
    for (int i = 0; i < count; ++i) match.timestamps.push_back({10.0 * i, 10.0 * i + 1});
    return match;
}

// A library of ids 1 ... n, every one listed in id order, unless `listed` says otherwise.
inline SampleRowList list(const std::vector<SampleRecord>& records, std::vector<std::int64_t> listed = {}) {
    SampleTable table(records);
    // An empty `listed` stands for the whole library, so this helper can't express a full library
    // with nothing visible.
    if (listed.empty()) {
        for (const auto& r : records) listed.push_back(r.id);
    }
    std::vector<std::int32_t> rows;
    // Visible rows are stored as positions in the table, not as ids. Each listed id must belong to
    // one of the records, because the lookup's result is dereferenced unchecked.
    for (const std::int64_t id : listed) rows.push_back(static_cast<std::int32_t>(*table.rowForID(id)));
    return SampleRowList(std::move(rows), std::move(table));
}

class FakeListModel final : public ListModel {
public:
    ListInputs given;
    SampleRowList rows;
    std::unordered_set<std::int64_t> unavailable;
    std::set<std::int64_t> changes;
    SelectionState state;
    std::vector<std::optional<std::int64_t>> focused;
    std::shared_ptr<JoinedPartsReader> reader;

    ListInputs inputs() const override {
        ListInputs inputs = given;
        // The selection comes from the live state, so whatever a test puts into given.selection is
        // overwritten here.
        inputs.selection = state.selectedIDs();
        return inputs;
    }
    SampleRowList visibleList() const override { return rows; }
    SampleTable library() const override { return rows.table; }
    std::unordered_set<std::int64_t> unavailableRootIDs() const override { return unavailable; }
    // Hands over the pending changes and leaves the set empty, so a second call returns nothing
    // until the test adds more.
    std::set<std::int64_t> takeRecordChanges() override { return std::exchange(changes, {}); }
    SelectionState& selection() override { return state; }
    // Every call is logged in focused, null included. Unless the selection is kept, it shrinks to
    // the one id, or to nothing for null. A call that plays must carry an id, since it is
    // dereferenced.
    void select(std::optional<std::int64_t> id, bool play, bool, bool keepSelection) override {
        if (play) plays.push_back({*id, keepSelection});
        focused.push_back(id);
        state.setSelectedID(id);
        if (!keepSelection) state.setIDs(id ? std::set<std::int64_t>{*id} : std::set<std::int64_t>{});
    }
    std::shared_ptr<JoinedPartsReader> joinedPartsReader() override { return reader; }

    // What the user's side asked for.
    struct Play {
        std::int64_t id;
        bool keepSelection;
        bool operator==(const Play&) const = default;
    };
    std::vector<Play> plays;
    std::vector<double> marks;
    std::vector<std::vector<std::int64_t>> grabs;
    std::vector<KeyRoute> keys;
    std::vector<LibrarySortChoice> sorts;
    std::vector<std::vector<std::string>> folderToggles;
    KeyContext context;
    std::size_t cues = 0;

    void placeStartMarker(double seconds) override { marks.push_back(seconds); }
    void registerGrabs(const std::vector<std::int64_t>& ids) override { grabs.push_back(ids); }
    KeyContext keyContext() const override { return context; }
    std::size_t cueCount() const override { return cues; }
    void performKey(const KeyRoute& route) override { keys.push_back(route); }
    // One entry naming the ids asked for.
    std::vector<SampleMenuEntry> sampleMenu(const std::vector<std::int64_t>& ids) override {
        std::string title = "menu";
        for (const auto id : ids) title += " " + std::to_string(id);
        return {SampleMenuEntry::action(title, nullptr)};
    }
    std::optional<SampleMenuEntry> removeFromLibraryEntry(const std::vector<std::int64_t>& ids) override {
        // One id from root 2 is enough to withhold the entry for the whole group; ids 1 and 2 with
        // only the second on root 2 give no entry.
        for (const auto id : ids)
            if (rows.table[id]->rootID == 2) return std::nullopt;  // root 2: a connected drive
        return SampleMenuEntry::action("Remove from Library…", nullptr);
    }
    std::vector<SampleMenuEntry> poolFolderMenu(const PoolLayout&, const std::vector<std::string>& path) override {
        return {SampleMenuEntry::action("folder " + path.back(), nullptr)};
    }
    void togglePoolFolder(const PoolLayout&, const std::vector<std::string>& path) override {
        folderToggles.push_back(path);
    }
    void setSort(const LibrarySortChoice& sort) override { sorts.push_back(sort); }
};

class FakeTable : public ListTable {
public:
    std::vector<std::string> calls;
    std::vector<std::int64_t> selected;
    std::vector<std::int64_t> onScreen;
    std::optional<LibrarySortChoice> sort;
    bool striped = false;

    void reloadAll() override {
        calls.push_back("reload");
        // Drops the selection with the reload, so a test can tell whether the rows were selected
        // again afterwards.
        selected.clear();
    }
    void rowCountChanged(std::int64_t from, std::int64_t to) override {
        // Going from 3 rows to 5 logs "insert 2", and from 5 to 3 logs "remove 2". An unchanged
        // count would log "remove 0".
        calls.push_back(std::string(to > from ? "insert " : "remove ") + std::to_string(std::abs(to - from)));
    }
    void refreshRows(const std::vector<std::int64_t>&) override { calls.push_back("rows"); }
    void refreshVisibleRows() override { calls.push_back("visible"); }
    std::vector<std::int64_t> visibleRows() const override { return onScreen; }
    std::vector<std::int64_t> selectedRows() const override { return selected; }
    bool isSelected(std::int64_t row) const override {
        return std::find(selected.begin(), selected.end(), row) != selected.end();
    }
    // Replaces the earlier selection and leaves no entry in calls, so tests read the result from
    // selected.
    void selectRows(const std::vector<std::int64_t>& rows) override { selected = rows; }
    std::optional<LibrarySortChoice> shownSort() const override { return sort; }
    void showSort(const LibrarySortChoice& shown) override {
        calls.push_back("sort");
        sort = shown;
    }
    void scrollToTop() override { calls.push_back("top"); }
    bool stripes() const override { return striped; }
    void setStripes(bool on) override { striped = on; }
};

}  // namespace velk::test
