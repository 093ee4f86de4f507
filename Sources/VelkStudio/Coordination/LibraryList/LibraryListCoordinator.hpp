#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_set>
#include <unordered_map>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkStudio/Composition/Library/LibraryAXLine.hpp"
#include "VelkStudio/Composition/Library/ListLines.hpp"
#include "VelkStudio/Composition/Window/SampleMenuEntry.hpp"
#include "VelkStudio/Composition/Library/SidebarValues.hpp"

namespace velk {

class AppModel;
class LibraryStore;
class MainQueue;
class SelectionState;

// What the list asks of the table that shows it. Rows are table rows.
class ListTable {
public:
    virtual ~ListTable() = default;
    // Everything is read again; the table's selection is gone.
    virtual void reloadAll() = 0;
    // A plain list grew or shrank at its end.
    virtual void rowCountChanged(std::int64_t from, std::int64_t to) = 0;
    virtual void refreshRows(const std::vector<std::int64_t>& rows) = 0;
    virtual void refreshVisibleRows() = 0;
    virtual std::vector<std::int64_t> visibleRows() const = 0;
    // Ascending.
    virtual std::vector<std::int64_t> selectedRows() const = 0;
    // One row without listing them all: screen readers ask this of every row
    // and cell they read.
    virtual bool isSelected(std::int64_t row) const = 0;
    virtual void selectRows(const std::vector<std::int64_t>& rows) = 0;
    virtual std::optional<LibrarySortChoice> shownSort() const = 0;
    virtual void showSort(const LibrarySortChoice& sort) = 0;
    virtual void scrollToTop() = 0;
    virtual bool stripes() const = 0;
    virtual void setStripes(bool on) = 0;
};

// Reads the parts of joined files off the main thread while the library is
// open; once closed every read answers none, and closing waits for a read
// under way.
class JoinedPartsReader {
public:
    using Read = std::function<std::vector<JoinedPart>(const std::filesystem::path&)>;
    explicit JoinedPartsReader(Read read) : read_(std::move(read)) {}
    std::optional<std::vector<JoinedPart>> parts(const std::filesystem::path& url);
    void close();

private:
    std::mutex lock_;
    Read read_;
};

// What one update of the list reads from the application.
struct ListInputs {
    std::int64_t listViewRevision = 0;
    std::int64_t recordChangeRevision = 0;
    std::int64_t joinedLinksRevision = 0;
    std::set<std::int64_t> selection;
    std::map<std::int64_t, int> drumTracks;  // sample id to its first drum track, from 1
    std::unordered_map<std::int64_t, SegmentMatch> segmentMatches;
    std::optional<PoolLayout> pool;
    LibrarySortChoice sort;
    std::optional<std::uint64_t> shuffleSeed;
};

// What the list reads from and asks of the application model.
struct DeviceProfile;

// The folders below the pool where a record lies on a card of that device;
// none outside the pool.
PoolPlacement poolPlacementOf(const DeviceProfile& device);

class ListModel {
public:
    virtual ~ListModel() = default;
    virtual ListInputs inputs() const = 0;
    // The visible rows over the library table (`sampleByID`).
    virtual SampleRowList visibleList() const = 0;
    // The library table alone, as it is now.
    virtual SampleTable library() const = 0;
    virtual std::unordered_set<std::int64_t> unavailableRootIDs() const = 0;
    // The ids of listed records changed in memory since the last call.
    virtual std::set<std::int64_t> takeRecordChanges() = 0;
    virtual SelectionState& selection() = 0;
    virtual void select(std::optional<std::int64_t> id, bool play, bool keepSweep, bool keepSelection) = 0;
    // Where a record lies in the pool shown of that drive: by its profile, or
    // by the first built-in one when the drive is gone.
    virtual PoolPlacement poolPlacement(const std::string& drive) const;
    // None while no library is open.
    virtual std::shared_ptr<JoinedPartsReader> joinedPartsReader() = 0;

    // ---- What the user's clicks, keys, drags and menus ask for; the
    // defaults do nothing, for models that only show rows.
    // Plays the focused recording from that moment.
    virtual void placeStartMarker(double seconds) { (void)seconds; }
    // Samples dragged out, in one batch.
    virtual void registerGrabs(const std::vector<std::int64_t>& ids) { (void)ids; }
    // What the list's single keys look at, and doing what one routed.
    virtual KeyContext keyContext() const { return {}; }
    virtual std::size_t cueCount() const { return 0; }
    virtual void performKey(const KeyRoute& route) { (void)route; }
    virtual std::vector<SampleMenuEntry> sampleMenu(const std::vector<std::int64_t>& ids) {
        (void)ids;
        return {};
    }
    virtual std::optional<SampleMenuEntry> removeFromLibraryEntry(const std::vector<std::int64_t>& ids) {
        (void)ids;
        return std::nullopt;
    }
    virtual std::vector<SampleMenuEntry> poolFolderMenu(const PoolLayout& pool, const std::vector<std::string>& path) {
        (void)pool;
        (void)path;
        return {};
    }
    virtual void togglePoolFolder(const PoolLayout& pool, const std::vector<std::string>& path) {
        (void)pool;
        (void)path;
    }
    // The sort the user chose in the header; the list comes back in it.
    virtual void setSort(const LibrarySortChoice& sort) { (void)sort; }

    static std::unique_ptr<ListModel> of(AppModel& model);
};

// What one update did, for the table and for tests.
struct ListUpdate {
    enum class Reload { none, rows, count, all };
    Reload reload = Reload::none;
    std::vector<std::int64_t> rows;  // refreshed, ascending
    bool rebuilt = false;
    bool scrolledToTop = false;
    bool repairQueued = false;

    bool operator==(const ListUpdate&) const = default;
};

// The sample list's bookkeeping between the model and its table: which lines
// the table shows, what it last saw of the model, which rows to redraw, and
// the selection shown. Runs on the main queue.
class LibraryListCoordinator {
public:
    LibraryListCoordinator(std::unique_ptr<ListModel> model, MainQueue& queue);
    ~LibraryListCoordinator();
    LibraryListCoordinator(const LibraryListCoordinator&) = delete;
    LibraryListCoordinator& operator=(const LibraryListCoordinator&) = delete;

    void attach(ListTable* table) { table_ = table; }
    ListModel& model() { return *model_; }
    ListUpdate update() { return update(model_->inputs()); }
    ListUpdate update(const ListInputs& inputs);

    ListLines& lines() { return lines_; }
    const ListLines& lines() const { return lines_; }
    std::int64_t rowCount() const { return lines_.rowCount(); }
    const SampleRecord* sample(std::int64_t row) const { return lines_.sample(row); }
    bool shouldSelectRow(std::int64_t row) const;
    bool isNotFound(const SampleRecord& record) const;
    std::optional<int> drumTrack(std::int64_t id) const;
    // The stored match of a sample; valid until the next update.
    const SegmentMatch* matchOf(std::int64_t id) const;

    // Model to table: shows the ids as the table's selection, keeping a
    // selection made on a child line there.
    void applySelection(const std::set<std::int64_t>& ids);

    // The row's own disclosure: its moments, else its joined parts.
    void toggle(const SampleRecord& sample);
    void toggleJoined(const SampleRecord& sample);
    void refreshExpandedJoinedParts(bool invalidate);
    // Rebuild, reload and select again after the user's own toggles.
    void refreshRows();

    // ---- The user's side: selection, playing, keys, drags, menus, sorting
    // and expansion (LibraryListInteraction.cpp).

    // Rows to sample ids in the given order: rows without a record skipped
    // (and matching moments with `skipMoments`), each id once.
    std::vector<std::int64_t> idsOfRows(const std::vector<std::int64_t>& rows, bool skipMoments = false) const;
    // The first row showing an id; none when it is not listed.
    std::optional<std::int64_t> rowOfID(std::int64_t id) { return lines_.rowOf(id); }
    // Table to model: the user changed the table's selection. `eventRow` is
    // the row of the key or left press that did it (the table remembers the
    // last one), none for other causes.
    void selectionDidChange(std::optional<std::int64_t> eventRow);
    // The user, or an assistive technology, chose exactly these rows
    // (rows that cannot be selected are left out).
    void chooseRows(const std::vector<std::int64_t>& rows, std::optional<std::int64_t> eventRow = std::nullopt);
    // The row just added to the selection among the ids: the event's row
    // when it stands for one of them.
    std::optional<std::int64_t> newestRow(const std::set<std::int64_t>& among,
                                          std::optional<std::int64_t> eventRow) const;
    // Selects a sample from a row and plays it; a matching moment plays its
    // recording from there. Nothing for a missing file.
    void play(std::int64_t id, std::int64_t row, bool keepSelection);
    // A plain click on the only selected row plays it again.
    void reclick(std::int64_t row);
    // The list's single keys; true when used or consumed.
    bool handleKey(const KeyPress& press);

    // What dragging rows carries: each sample's file once, rows ascending;
    // moments, rows without a record and missing files carry nothing.
    struct Drag {
        std::vector<std::int64_t> ids;
        std::vector<std::filesystem::path> files;
        std::vector<std::string> names;
        bool operator==(const Drag&) const = default;
    };
    Drag dragOf(std::vector<std::int64_t> rows) const;
    // The drag starts: every sample carried counts as grabbed, in one batch.
    Drag startDrag(const std::vector<std::int64_t>& rows);

    // The menu that right-clicked rows open: a pool folder's own menu, else
    // the sample menu of their samples (only "Remove from Library…" when
    // every file is missing); none for no menu.
    std::optional<std::vector<SampleMenuEntry>> menuForRows(const std::vector<std::int64_t>& rows);
    // A click on a column's header: its sort, flipped when already sorted by it.
    void sortClicked(LibrarySortChoice::Column column);

    // A row's disclosure: none without one, else whether it is open.
    std::optional<bool> expansion(std::int64_t row) const;
    // Opens or closes a row's disclosure; nothing without one or when it
    // already is so.
    void setExpanded(std::int64_t row, bool expanded);

    // Where parts are read; runs jobs off the main queue (tests run them in place).
    std::function<void(std::function<void()>)> runInBackground;
    // Where a record lies in a shown pool; empty: the model's placement for
    // the pool's drive.
    PoolPlacement poolPlacement;

    // ---- What the lines say to assistive technology
    // (LibraryListAccessibility.cpp) -------------------------------------------

    // The description of a table row over the table's columns; none outside
    // the lines. Its buttons act on this coordinator while it lives.
    std::optional<LibraryAXLine> axLine(std::int64_t row, const LibraryAXColumns& columns) const;
    // The table's selection, ascending.
    std::vector<std::int64_t> axSelectedRows() const;
    bool axIsSelected(std::int64_t row) const { return table_ && table_->isSelected(row); }
    // Selects or deselects one row as assistive technology asks: a row that
    // cannot be selected is only ever removed. Applied, through `chooseRows`,
    // only when it changes the table's selection.
    void axSelect(std::int64_t row, bool selected);

private:
    std::optional<LibraryAXLine> axLineOfSample(const SampleRecord& record, const LibraryAXColumns& columns) const;
    void rebuildRows();
    void keepSelectionWhenCollapsing(const SampleRecord& sample);
    std::unique_ptr<ListModel> model_;
    MainQueue& queue_;
    ListTable* table_ = nullptr;
    ListLines lines_;
    std::int64_t viewRevision_ = -1;
    std::int64_t recordChangeRevision_ = -1;
    std::int64_t joinedLinksRevision_ = -1;
    std::map<std::int64_t, int> drumTracks_;
    std::optional<std::uint64_t> shuffleSeed_;
    bool wasPlainList_ = false;
    std::int64_t lastRowCount_ = 0;
    std::int64_t joinedRefreshVersion_ = 0;
    CancelTokenPtr joinedRefreshToken_;
    // Lets queued work see that the coordinator is gone.
    std::shared_ptr<LibraryListCoordinator*> self_;
};

}  // namespace velk
