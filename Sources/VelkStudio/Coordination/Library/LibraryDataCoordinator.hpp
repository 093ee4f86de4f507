#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/LibraryPhase.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryView.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Features/Library/List/Sidebar/FolderNode.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/DataStructures/BitSet.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkCore/Support/State/Signal.hpp"
#include "VelkStudio/Coordination/LibraryRecords.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class LibraryDataHost;
struct AnalysisSnapshot;
struct IDRowMap;
struct LibraryCache;
struct LibraryCounts;
struct LibraryEdit;
struct SortDescriptor;

// The open library's data: its folders and records, the lists and folder
// trees built from them, the opening phase, and the record edits that keep
// them in step with the store.
class LibraryDataCoordinator {
public:
    LibraryDataCoordinator(LibraryDataHost& host, LibraryCache& cache) : host_(host), cache_(cache) {}
    LibraryDataCoordinator(const LibraryDataCoordinator&) = delete;
    LibraryDataCoordinator& operator=(const LibraryDataCoordinator&) = delete;

    using RootIDs = std::set<std::int64_t>;

    // ---- Observable state. Setters that compare notify only on change; the
    // others (values without equality) notify on every assignment.
    VELK_OBSERVED_LIST()
    // The added folders. Watching restarts only when their paths change
    // (order counts); every assignment stores them.
    const std::vector<RootRecord>& roots() const { return roots_.get(); }
    const Observed<std::vector<RootRecord>>& rootsObserved() const { return roots_; }
    void setRoots(std::vector<RootRecord> roots);

private:
    Observed<std::vector<RootRecord>> roots_;
    [[no_unique_address]] ObservedList::Registration rootsEntry_{observedList_, "roots", roots_};

public:
    VELK_OBSERVED_FIELD(SampleTable, sampleByID, setSampleByID, Notify::always)
    // The rows listed now; a change drops the cached row set.
    const std::vector<std::int32_t>& visibleRows() const { return visibleRows_.get(); }
    const Observed<std::vector<std::int32_t>>& visibleRowsObserved() const { return visibleRows_; }
    void setVisibleRows(std::vector<std::int32_t> rows);

private:
    Observed<std::vector<std::int32_t>> visibleRows_;
    [[no_unique_address]] ObservedList::Registration visibleRowsEntry_{observedList_, "visibleRows", visibleRows_};

public:
    VELK_OBSERVED_FIELD(LibraryView, libraryView, setLibraryView)
    VELK_OBSERVED_FIELD(LibraryView, placesView, setPlacesView)
    VELK_OBSERVED_FIELD(std::int64_t, listViewRevision, setListViewRevision)
    VELK_OBSERVED_FIELD(LibraryPhase, libraryPhase, setLibraryPhase)
    VELK_OBSERVED_FIELD(std::int64_t, recordChangeRevision, setRecordChangeRevision)
    VELK_OBSERVED_FIELD(std::int64_t, joinedLinksRevision, setJoinedLinksRevision)
    VELK_OBSERVED_FIELD(std::vector<FolderNode>, folderTree, setFolderTree)
    VELK_OBSERVED_FIELD(std::vector<FolderNode>, visibleFolderTree, setVisibleFolderTree)
    VELK_OBSERVED_FIELD(RootIDs, unavailableRootIDs, setUnavailableRootIDs)
    VELK_OBSERVED_FIELD(std::int64_t, failedCount, setFailedCount)

    // Changes in place: observers are always told.
    void bumpListViewRevision();
    void bumpJoinedLinksRevision();
    template <class F>
    decltype(auto) modifySampleByID(F&& change) {
        return sampleByID_.modify(std::forward<F>(change));
    }
    // Applies `change` to a copy of the phase and stores it: observers are
    // told only when it changed. Returns what `change` returns.
    template <class F>
    decltype(auto) changeLibraryPhase(F&& change) {
        LibraryPhase phase = libraryPhase_.untracked();
        if constexpr (std::is_void_v<std::invoke_result_t<F&, LibraryPhase&>>) {
            change(phase);
            libraryPhase_.set(phase);
        } else {
            auto result = change(phase);
            libraryPhase_.set(phase);
            return result;
        }
    }

    // ---- Derived values.

    // The list the current mode shows: the places view in Places, else the
    // library view; and its total.
    const LibraryView& listView() const;
    std::int64_t listTotal() const;
    // The list is ordered by how well each sound matches the search (a
    // description heard by the listening model, or a search by example).
    bool listRankedBySound() const;
    // The library's own records, without those of connected drives.
    LibraryRecords libraryRecords() const;
    // The record at a list position; none outside the list.
    std::optional<SampleRecord> visibleSample(std::int64_t position) const;
    // Each listed sample's position in the list, by id.
    IDRowMap visiblePositions() const;
    // The listed rows as bits over the filter columns; built once per change.
    const BitSet& visibleRowSet();
    // The ids of list rows; rows past the filter columns are skipped.
    std::vector<std::int64_t> idsOfRows(const std::vector<std::int32_t>& rows) const;
    const SampleRecord& recordAt(std::int32_t row) const;
    // "1,234 samples" or "12 of 1,234 samples".
    std::string statusLine() const;
    // Notes that a listed record changed, so the list redraws its row.
    void listedRecordChanged(std::int64_t sampleID);

    // ---- The visible list (LibraryDataListing.cpp).

    // Rebuild and publish the lists: `refilter()` and `refilterLibrary()`
    // rebuild the library list from the installed library snapshot,
    // `selectVisibleRows()` shows the current mode's rows. Nothing while a
    // text search waits for its scores.
    void refilter();
    void refilterLibrary();
    void refilterPlaces();
    // Asks for the order of the current sort in the background; the newest
    // request wins.
    void requestOrder();
    void selectVisibleRows();
    // What an in-memory record edit forces on the lists, counts and order.
    void apply(const LibraryEdit& edit);
    // The full inputs of the library view.
    LibraryInputs libraryInputs() const;
    // The position of a sample in the list; none when it is not listed.
    std::optional<std::int64_t> visibleRowPosition(std::int64_t id);
    // The map points to draw; none: all of them.
    std::optional<BitSet> mapMask(const AnalysisSnapshot& analysis);
    // The sidebar ids of the selected folder and its ancestors ("3|",
    // "3|a/", "3|a/b/"), kept when the tree is narrowed to the listed rows.
    std::vector<std::string> keptFolderIDs() const;
    // The samples of the chosen pin on the places map: replaces the input
    // in place (no inputs callback) and rebuilds the places list, unless
    // equal.
    void setSelectedPlaceIDs(std::optional<std::vector<std::int64_t>> ids);
    // The library table's sort descriptors: the first one decides; an unknown
    // column or none does nothing; a new sort is set and its order asked for.
    void setSortOrder(const std::vector<SortDescriptor>& descriptors);
    // The sort a table's descriptors name; none without a descriptor or for
    // an unknown column.
    static std::optional<LibrarySortChoice> sortChoice(const std::vector<SortDescriptor>& descriptors);
    // Emitted on the main queue each time a new list is published.
    Signal<> listChanged;

    // ---- Record edits (LibraryDataEdits.cpp).

    struct CategoryChange {
        std::int64_t id = 0;
        std::optional<std::string> category;  // none: the automatic category
        bool operator==(const CategoryChange&) const = default;
    };
    struct MoodsChange {
        std::int64_t id = 0;
        std::optional<std::vector<std::string>> moods;  // none: the detected moods
        bool operator==(const MoodsChange&) const = default;
    };

    // Replaces one in-memory record through `change` and refreshes what
    // derives from its row. Writes nothing and records no step.
    void mutate(std::int64_t id, const std::function<void(SampleRecord&)>& change);
    // Database first, then memory, then one publication; false (and nothing
    // changed in memory) without a store, for an empty list or when the
    // write fails, which is shown.
    bool setHidden(const std::vector<std::int64_t>& ids, bool hidden);
    bool applyCategories(const std::vector<CategoryChange>& changes);
    bool applyMoods(const std::vector<MoodsChange>& changes);

    // The undoable edit every library action shares: for the held ids,
    // `before` and `after` values; the pairs that differ are applied through
    // `applying` and recorded as one step named by `name` (given how many
    // samples changed), whose undo and redo apply the before and after lists
    // while the model lives. Instantiated for bool, optional text, optional
    // lists of texts and optional numbers.
    template <class Value>
    using ChangeList = std::vector<std::pair<std::int64_t, Value>>;
    template <class Value>
    bool editWithUndo(const std::vector<std::int64_t>& ids, const std::function<Value(const SampleRecord&)>& before,
                      const std::function<Value(const SampleRecord&)>& after,
                      std::function<bool(LibraryDataCoordinator&, const ChangeList<Value>&)> applying,
                      const std::function<std::string(std::int64_t count)>& name);
    // "2 samples": the count phrase that ends step names.
    static std::string samplesPhrase(std::int64_t count);

private:
    void publish(LibraryView library, LibraryView places);
    const LibraryView& buildView(LibraryViewMemo& memo, const LibraryInputs& inputs, const LibraryPlacesInput* places);
    LibraryInputs rebuildInputs() const;
    BitSet baseRows(const LibraryInputs& inputs) const;
    const LibraryCounts& currentCounts();
    void refreshVisibleFolderTree();
    void pruneMapSelection();

    LibraryDataHost& host_;
    LibraryCache& cache_;
};

VELK_AREA(LibraryDataCoordinator);

}  // namespace velk
