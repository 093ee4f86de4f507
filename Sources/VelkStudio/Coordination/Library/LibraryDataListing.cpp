/*
 * Turns the stored filter, search and sort choices into the rows on screen, and keeps the folder
 * tree, the map and its selection in step with them. A refilter gathers the inputs, asks a memo
 * for the view, and hands the library and places views to publish(), which stores them and then
 * derives the visible rows. The memos, the computed order and the revision counters live in
 * cache_; a counter has to be raised before the refilter that should notice the change. Sorting
 * runs in the background and ends in another refilter, so a list can appear before its new order
 * does.
 */
#include <algorithm>
#include <memory>
#include <unordered_set>

#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryOrder.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryView.hpp"
#include "VelkCore/Features/Library/List/Table/SelectionSummary.hpp"
#include "VelkCore/Features/Library/Map/MapColorMode.hpp"
#include "VelkCore/Features/Library/Map/MapMask.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibrarySortMemory.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataHost.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Composition/Library/LibraryColumn.hpp"

namespace velk {

// Completes a copy of the stored inputs with what a view needs from elsewhere: the folder's root
// and path, collection members, sound scores, revisions and the time. The stored inputs stay as
// they are.
LibraryInputs LibraryDataCoordinator::libraryInputs() const {
    LibraryInputs inputs = host_.library().inputs();
    inputs.scope = LibraryScope::library;
    if (inputs.folderSelection) {
        // A selected folder that is not in the tree leaves inputs.folder as the stored inputs had
        // it.
        if (const FolderNode* node = FolderNode::find(*inputs.folderSelection, folderTree_.untracked())) {
            inputs.folder = LibraryFolderScope{node->rootID, node->path};
        }
    }
    // The filter reads the selected collection's members, as last reloaded.
    if (inputs.collectionID) inputs.collectionMembers = host_.collections().members();
    const auto* example = host_.library().search().example();
    inputs.example = example ? std::optional<ExampleQuery>(*example) : std::nullopt;
    inputs.query.clear();
    const std::string trimmed = host_.search().trimmedSearchText();
    if (!trimmed.empty()) {
        inputs.query = trimmed;
        const auto& sound = host_.search().soundSearchStateObserved().untracked();
        // Scores count only for exactly the text now in the field. With scores for "rain" and the
        // text already "rain wind", the view is built without them rather than ranked by the old
        // query.
        if (host_.search().soundSearchActive() && sound.scoresQuery() == trimmed) {
            inputs.soundScores = sound.scores();
            inputs.soundScoresQuery = trimmed;
        }
    }
    inputs.placesRevision = host_.placesRevision();
    // A new order can land while dataVersion and the user's choices stay the same; this number is
    // what makes the inputs differ then.
    inputs.orderRevision = cache_.orderRevision;
    inputs.now = currentTimeSeconds();
    return inputs;
}

// A lighter set of inputs that apply() uses to ask which fields a view reads. It carries no fresh
// sound scores, collection members, revisions or time, so views are built from libraryInputs()
// instead.
LibraryInputs LibraryDataCoordinator::rebuildInputs() const {
    LibraryInputs inputs = host_.library().inputs();
    inputs.scope = host_.library().viewMode() == ViewMode::places ? LibraryScope::places : LibraryScope::library;
    const auto* example = host_.library().search().example();
    inputs.example = example ? std::optional<ExampleQuery>(*example) : std::nullopt;
    const std::string trimmed = host_.search().trimmedSearchText();
    if (!trimmed.empty()) inputs.query = trimmed;
    return inputs;
}

// The rows a view starts from before filtering: the whole library, or just the samples of the
// selected drive area.
BitSet LibraryDataCoordinator::baseRows(const LibraryInputs& inputs) const {
    if (!inputs.usb) return cache_.libraryRows;
    const auto& table = sampleByID_.untracked();
    BitSet rows(cache_.filterColumns.count(), false);
    for (const SampleRecord& record : host_.usbSamples(*inputs.usb)) {
        const auto row = table.rowForID(record.id);
        // A drive sample without a row in the table, or with a row past the filter columns, is
        // left out. With 100 columns, row 99 is the last that can be set.
        if (row && *row < rows.count) rows[*row] = true;
    }
    return rows;
}

// Counts are kept per countsRevision, so whoever changes a counted field must raise that number
// before asking here.
const LibraryCounts& LibraryDataCoordinator::currentCounts() {
    return cache_.libraryCountsMemo.counts(cache_.countsRevision, [this] {
        return LibraryCounts::build(sampleByID_.untracked(), cache_.filterColumns);
    });
}

// The memo is asked by data version and inputs, and the lambda does the actual building. Callers
// that need to move the view on, such as refilter(), take a copy of the returned reference.
const LibraryView& LibraryDataCoordinator::buildView(LibraryViewMemo& memo, const LibraryInputs& inputs,
                                       const LibraryPlacesInput* places) {
    return memo.view(cache_.dataVersion, inputs, [&] {
        const auto& order = cache_.libraryOrder;
        // An order made for another number of rows cannot be applied. If it holds 500 rows and the
        // columns now have 501, the view is built without it.
        const bool orderFits = order && static_cast<std::int64_t>(order->size()) == cache_.filterColumns.count();
        return LibraryView::build(inputs, cache_.filterColumns, sampleByID_.untracked(), baseRows(inputs),
                                  currentCounts(), places, orderFits ? &*order : nullptr);
    });
}

namespace {
// Takes the inputs by value, so refilter() can derive the places scope and keep its own inputs in
// library scope.
LibraryInputs placesScoped(LibraryInputs inputs) {
    inputs.scope = LibraryScope::places;
    return inputs;
}
}  // namespace

// Uses the same test as libraryInputs() does for passing scores on, so the two must change
// together. An example search counts as ranked whatever the text field holds.
bool LibraryDataCoordinator::listRankedBySound() const {
    if (host_.library().search().example()) return true;
    const std::string trimmed = host_.search().trimmedSearchText();
    return !trimmed.empty() && host_.search().soundSearchActive() &&
           host_.search().soundSearchStateObserved().untracked().scoresQuery() == trimmed;
}

void LibraryDataCoordinator::refilter() {
    // While a search is pending the list on screen stays as it is.
    if (host_.search().searchPending()) return;
    const LibraryInputs inputs = libraryInputs();
    LibraryView library = buildView(cache_.libraryViewMemo, inputs, nullptr);
    // Outside places mode the current places view is passed through; publish() stores it only in
    // places mode.
    LibraryView places = placesView_.untracked();
    if (host_.library().viewMode() == ViewMode::places) {
        const LibraryPlacesInput input{host_.locations(), cache_.locatedRows};
        places = buildView(cache_.placesViewMemo, placesScoped(inputs), &input);
    }
    publish(std::move(library), std::move(places));
}

// Rebuilds the library view alone. The current places view goes along unchanged because publish()
// takes both.
void LibraryDataCoordinator::refilterLibrary() {
    if (host_.search().searchPending()) return;
    LibraryView library = buildView(cache_.libraryViewMemo, libraryInputs(), nullptr);
    publish(std::move(library), placesView_.untracked());
}

// Goes round publish(), so the library view, the folder tree and the map selection are not
// touched. The places view is rebuilt in every view mode, but the visible rows and map dots follow
// only in places mode.
void LibraryDataCoordinator::refilterPlaces() {
    host_.notePlaceholder("refilterPlaces");
    if (host_.search().searchPending()) return;
    const LibraryPlacesInput input{host_.locations(), cache_.locatedRows};
    const LibraryView& places = buildView(cache_.placesViewMemo, placesScoped(libraryInputs()), &input);
    const bool placesMode = host_.library().viewMode() == ViewMode::places;
    // The setter stands first so that the view is stored in every mode; with placesMode first, the
    // short circuit would skip storing it.
    if (setPlacesView(places) && placesMode) bumpListViewRevision();
    if (placesMode) {
        setVisibleRows(placesView_.untracked().rows);
        host_.mapDotsChanged();
    }
}

// Stores new views and brings everything that depends on them up to date. A filter that can no
// longer match is cleared first, and the views passed in are then dropped for fresh ones.
void LibraryDataCoordinator::publish(LibraryView library, LibraryView places) {
    const LibraryInputs& stored = host_.library().inputs();
    if (stored.smart == SmartFilter::hidden && library.hiddenCount == 0) {
        // Nothing hidden is left to show: back to the whole library.
        host_.library().modifyInputs([](LibraryInputs& inputs) { inputs.smart = SmartFilter::all; });
        // This comes back into publish() with the filter already set to all, so the branch cannot
        // match a second time and the recursion ends.
        refilter();
        return;
    }
    // A tag missing from the current counts would leave an empty list, so it is cleared in the
    // same way.
    if (stored.tag && !currentCounts().hasTag(*stored.tag)) {
        host_.library().modifyInputs([](LibraryInputs& inputs) { inputs.tag.reset(); });
        refilter();
        return;
    }
    const bool placesMode = host_.library().viewMode() == ViewMode::places;
    if (setLibraryView(std::move(library)) && !placesMode) bumpListViewRevision();
    refreshVisibleFolderTree();
    // Here the mode is tested first on purpose: outside places mode the places view is not stored
    // at all.
    if (placesMode && setPlacesView(std::move(places))) bumpListViewRevision();
    // Reads the views stored above, and pruneMapSelection() below reads the rows set here, so the
    // order matters.
    selectVisibleRows();
    host_.mapDotsChanged();
    if (host_.library().viewMode() == ViewMode::map) host_.refreshMapLegendOfFilter();
    pruneMapSelection();
    // Emitted last, when views, visible rows and map selection already agree.
    listChanged.emit();
}

void LibraryDataCoordinator::selectVisibleRows() {
    const bool placesMode = host_.library().viewMode() == ViewMode::places;
    setVisibleRows(placesMode ? placesView_.untracked().rows : libraryView_.untracked().rows);
}

void LibraryDataCoordinator::refreshVisibleFolderTree() {
    const auto& view = libraryView_.untracked();
    // Only a text search narrows the tree. With a drive area selected, or no search rows, the full
    // tree is shown.
    if (host_.library().usbSelectionValue() || !view.searchRows) {
        setVisibleFolderTree(folderTree_.untracked());
        return;
    }
    const auto kept = keptFolderIDs();
    setVisibleFolderTree(FolderNode::narrowed(folderTree_.untracked(), *view.searchRows, sampleByID_.untracked(),
                                                cache_.filterColumns,
                                                FolderNode::RootIDs(unavailableRootIDs_.untracked().begin(),
                                                                    unavailableRootIDs_.untracked().end()),
                                                std::unordered_set<std::string>(kept.begin(), kept.end())));
}

// Lists the IDs of the selected folder and its ancestors, from the root down. Root 3 with path
// "Drums/Kicks" gives "3|", "3|Drums/" and "3|Drums/Kicks/"; an empty path gives only "3|".
std::vector<std::string> LibraryDataCoordinator::keptFolderIDs() const {
    const auto& selected = host_.library().folderSelectionValue();
    if (!selected) return {};
    const FolderNode* node = FolderNode::find(*selected, folderTree_.untracked());
    if (!node) return {};
    std::string prefix = std::to_string(node->rootID);
    prefix += '|';
    std::vector<std::string> ids{prefix};
    std::string path;
    std::size_t start = 0;
    const std::string& full = node->path;
    while (start <= full.size()) {
        // When no slash is left, find() returns npos and min() turns it into the end of the path.
        // Empty pieces from doubled or trailing slashes add no ID.
        const std::size_t end = std::min(full.find('/', start), full.size());
        if (end > start) {
            path.append(full, start, end - start);
            path += '/';
            ids.push_back(prefix + path);
        }
        start = end + 1;
    }
    return ids;
}

// Drops map-selected samples that the filter hides. With 4, 7 and 9 selected and only 4 and 9
// visible, 7 goes. Without active filters, or in places mode, the selection is left alone.
void LibraryDataCoordinator::pruneMapSelection() {
    if (!libraryView_.untracked().filtersActive || host_.library().viewMode() == ViewMode::places) return;
    const auto& chosen = host_.selectionState().mapSelectionIDs();
    if (chosen.empty()) return;
    IDSet shown(sampleByID_.untracked().maxID());
    for (const std::int64_t id : idsOfRows(visibleRows_.untracked())) shown.insert(id);
    if (auto kept = SelectionPruning::pruned(chosen, [&](std::int64_t id) { return shown.contains(id); })) {
        host_.selectionState().setMapSelection(std::move(*kept));
    }
}

// Gives the place of a sample in the visible order, not its table row: with visible rows 5, 2, 9,
// the sample in row 9 is at position 2.
std::optional<std::int64_t> LibraryDataCoordinator::visibleRowPosition(std::int64_t id) {
    const auto row = sampleByID_.untracked().rowForID(id);
    if (!row) return std::nullopt;
    // Rejects a hidden row without walking the list. A row beyond the set's range is not decided
    // here and goes on to the search below.
    if (const auto& listed = cache_.visibleRowSet; listed && *row < listed->count && !(*listed)[*row]) {
        return std::nullopt;
    }
    const auto& rows = visibleRows_.untracked();
    const auto found = std::find(rows.begin(), rows.end(), static_cast<std::int32_t>(*row));
    if (found == rows.end()) return std::nullopt;
    return static_cast<std::int64_t>(found - rows.begin());
}

std::optional<BitSet> LibraryDataCoordinator::mapMask(const AnalysisSnapshot& analysis) {
    // Left unset when no filter is active, which is different from an empty list, where the filter
    // hides everything.
    std::optional<std::vector<std::int64_t>> visibleIDs;
    if (libraryView_.untracked().filtersActive) visibleIDs = idsOfRows(visibleRows_.untracked());
    const auto& layout = host_.map().layout();
    return MapMask::make(analysis.index, visibleIDs, layout ? std::optional<BitSet>(layout->valid) : std::nullopt);
}

// Sorts the whole table off the main queue and refilters when the result lands. Data version and
// sort choice are read at the call, so both must be up to date before it.
void LibraryDataCoordinator::requestOrder() {
    const std::int64_t token = ++cache_.orderToken;
    const std::int64_t version = cache_.dataVersion;
    const LibrarySortChoice sort = host_.library().inputs().sort;
    const auto& table = sampleByID_.untracked();
    // The key is made before the task starts, so the sorting reads it and not the table, which may
    // change meanwhile.
    auto key = std::make_shared<LibraryOrder::Key>(LibraryOrder::key(table, cache_.filterColumns, sort));
    const auto descending = LibraryOrder::descending(sort);
    const auto count = static_cast<std::int32_t>(table.count());
    if (cache_.orderTask) cache_.orderTask->cancel();
    // The order lands only while the model that owns this coordinator lives.
    std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    cache_.orderTask = TaskHandle::run([=, this, &queue](const TaskHandle& handle) {
        auto rows = LibraryOrder::make(0, count, {*key}, descending);
        if (handle.isCancelled()) return;
        queue.post([this, owner, token, version, rows = std::move(rows)]() mutable {
            const auto alive = owner.lock();
            if (!alive) return;
            // Cancelling cannot call back a result that is already posted. If request 7 lands
            // after request 8 was made, its token no longer matches and it is dropped; so are rows
            // sorted for an older data version.
            if (cache_.orderToken != token || cache_.dataVersion != version) return;
            cache_.libraryOrder = std::move(rows);
            ++cache_.orderRevision;
            refilter();
        });
    });
    host_.holdStoreTask(*cache_.orderTask);
}

// Takes in an edit with as little work as it allows: a full rebuild when the decision is now,
// otherwise only raised versions and refreshed counts.
void LibraryDataCoordinator::apply(const LibraryEdit& edit) {
    const LibraryInputs inputs = rebuildInputs();
    const LibraryRebuild decision = LibraryRebuild::decide(edit, inputs.fieldsRead(), inputs.sort.fields());
    if (!(edit.fields & fields(host_.map().colorMode())).isEmpty()) host_.refreshMapColoring();
    const bool counted = !(edit.fields & LibraryField::counted).isEmpty();
    // Raised before refilter(), which reads the counts through this revision.
    if (counted) ++cache_.countsRevision;
    if (decision == LibraryRebuild::now) {
        // Has to come before requestOrder(), which remembers the version; raised afterwards, it
        // would make the new order be discarded on landing.
        ++cache_.dataVersion;
        requestOrder();
        refilter();
        return;
    }
    // The list on screen stays; the other view rebuilds next time when the
    // edit touches what it reads.
    const LibraryInputs other =
        host_.library().viewMode() == ViewMode::places ? libraryInputs() : placesScoped(rebuildInputs());
    if (!(edit.fields & other.fieldsRead()).isEmpty()) ++cache_.dataVersion;
    if (counted) {
        const LibraryCounts& counts = currentCounts();
        // Only the counts inside the stored view change; its rows are not rebuilt.
        libraryView_.modify([&](LibraryView& view) { view.update(counts); });
    }
}

void LibraryDataCoordinator::setSelectedPlaceIDs(std::optional<std::vector<std::int64_t>> ids) {
    // An unset choice and an empty list compare as different, so going from one to the other still
    // refilters.
    if (host_.library().inputs().selectedPlaceIDs == ids) return;
    host_.library().modifyInputs([&ids](LibraryInputs& inputs) { inputs.selectedPlaceIDs = std::move(ids); });
    refilterPlaces();
}

// Only the first descriptor counts: name ascending followed by length descending sorts by name
// ascending. An empty list or an unknown column key gives no choice.
std::optional<LibrarySortChoice> LibraryDataCoordinator::sortChoice(const std::vector<SortDescriptor>& descriptors) {
    if (descriptors.empty()) return std::nullopt;
    const auto& columns = LibraryColumn::byID();
    const auto found = columns.find(descriptors.front().key);
    if (found == columns.end()) return std::nullopt;
    return LibrarySortChoice{found->second->sort, descriptors.front().ascending};
}

void LibraryDataCoordinator::setSortOrder(const std::vector<SortDescriptor>& descriptors) {
    const auto choice = sortChoice(descriptors);
    if (!choice || *choice == host_.library().sortChoice()) return;
    // Stored before requestOrder(), which reads the sort from the inputs. There is no refilter
    // here; the list changes when the new order lands.
    host_.library().setSort(*choice);
    LibrarySortMemory::keep(host_.preferences(), *choice);
    requestOrder();
}

}  // namespace velk
