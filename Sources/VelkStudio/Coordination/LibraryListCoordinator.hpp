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

#include "VelkCore/Features/Library/Library/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkStudio/Composition/LibraryAXLine.hpp"
#include "VelkStudio/Composition/ListLines.hpp"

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
    // None while no library is open.
    virtual std::shared_ptr<JoinedPartsReader> joinedPartsReader() = 0;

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

    // Where parts are read; runs jobs off the main queue (tests run them in place).
    std::function<void(std::function<void()>)> runInBackground;
    // Where a record lies in a shown pool; the drive layouts place records
    // once they exist.
    PoolPlacement poolPlacement;

    // ---- What the lines say to assistive technology
    // (LibraryListAccessibility.cpp) -------------------------------------------

    // The description of a table row over the table's columns; none outside
    // the lines. Its buttons act on this coordinator while it lives.
    std::optional<LibraryAXLine> axLine(std::int64_t row, const LibraryAXColumns& columns) const;
    // The table's selection, ascending.
    std::vector<std::int64_t> axSelectedRows() const;
    // Selects or deselects one row as assistive technology asks: a row that
    // cannot be selected is only ever removed. Applied only when it changes
    // the table's selection.
    void axSelect(std::int64_t row, bool selected);
    // Exactly these rows, those that can be selected.
    void axSelect(const std::vector<std::int64_t>& rows);

private:
    std::optional<LibraryAXLine> axLineOfSample(const SampleRecord& record, const LibraryAXColumns& columns) const;
    void axApplySelection(const std::vector<std::int64_t>& rows);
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
