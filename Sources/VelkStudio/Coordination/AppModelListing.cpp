/*
 * Turns the library's filter state, the search text and the cached columns into the rows on
 * screen. The refilter methods gather inputs and get a view from a memo; publish then stores the
 * views, the folder tree, the visible rows and the map's state in that order. Edits enter through
 * apply, which raises the revisions that make the memos rebuild, while requestOrder sorts in the
 * background and refilters when done. Rows are positions in the cached columns, so they hold only
 * for the data they were built from.
 */
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"

#include <algorithm>
#include <unordered_set>

#include "VelkCore/Features/Library/Library/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Library/Library/Filtering/LibraryOrder.hpp"
#include "VelkCore/Features/Library/Library/Filtering/LibraryView.hpp"
#include "VelkCore/Features/Library/Library/Table/SelectionSummary.hpp"
#include "VelkCore/Features/Library/Map/MapColorMode.hpp"
#include "VelkCore/Features/Library/Map/MapMask.hpp"
#include "VelkCore/Features/Search/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/DevicesState.hpp"

namespace velk {

// Turns row positions into sample ids, keeping their order. The result can be shorter than the
// input: with three ids, rows 0, 2 and 5 give the ids at 0 and 2.
std::vector<std::int64_t> AppModel::idsOfRows(const std::vector<std::int32_t>& rows) const {
    const auto& ids = cache_->filterColumns.ids();
    std::vector<std::int64_t> result;
    result.reserve(rows.size());
    for (const std::int32_t row : rows) {
        // A list published before the columns changed may reach past them.
        if (row >= 0 && static_cast<std::size_t>(row) < ids.size()) result.push_back(ids[static_cast<std::size_t>(row)]);
    }
    return result;
}

// Completes a copy of the stored inputs with what lives elsewhere: the folder's path, the search
// text, sound scores and revisions. The scope is set to the library whatever the view mode;
// placesScoped turns the result into the inputs for the places view.
LibraryInputs AppModel::libraryInputs() const {
    LibraryInputs inputs = library_->inputs();
    inputs.scope = LibraryScope::library;
    if (inputs.folderSelection) {
        if (const FolderNode* node = FolderNode::find(*inputs.folderSelection, folderTree_.untracked())) {
            inputs.folder = LibraryFolderScope{node->rootID, node->path};
        }
    }
    // Collection members come with the collections' records, not built yet.
    const auto* example = library_->search().example();
    inputs.example = example ? std::optional<ExampleQuery>(*example) : std::nullopt;
    // Emptied first, so that blank or whitespace text does not leave an earlier query in force.
    inputs.query.clear();
    const std::string trimmed = search_->trimmedSearchText();
    if (!trimmed.empty()) {
        inputs.query = trimmed;
        const auto& sound = search_->soundSearchStateObserved().untracked();
        // Scores count only if they were made for exactly this text. Scores still held for "kic"
        // are left out once the text reads "kick".
        if (search_->soundSearchActive() && sound.scoresQuery() == trimmed) {
            inputs.soundScores = sound.scores();
            inputs.soundScoresQuery = trimmed;
        }
    }
    inputs.placesRevision = fieldState_->revision().places;
    // requestOrder installs a new order without raising the data version. This number makes the
    // inputs differ, so the memo does not answer with the view in the old order.
    inputs.orderRevision = cache_->orderRevision;
    inputs.now = currentTimeSeconds();
    return inputs;
}

// A lighter set of inputs that apply uses to ask which fields a view reads. The scope follows the
// view mode here, and folder path, sound scores and revisions are not filled in, so do not build a
// view from it.
LibraryInputs AppModel::rebuildInputs() const {
    LibraryInputs inputs = library_->inputs();
    inputs.scope = library_->viewMode() == ViewMode::places ? LibraryScope::places : LibraryScope::library;
    const auto* example = library_->search().example();
    inputs.example = example ? std::optional<ExampleQuery>(*example) : std::nullopt;
    const std::string trimmed = search_->trimmedSearchText();
    if (!trimmed.empty()) inputs.query = trimmed;
    return inputs;
}

// The rows a view starts from before filtering: the library's own, or, with a drive selected, a
// bit for each drive sample that has a row.
BitSet AppModel::baseRows(const LibraryInputs& inputs) const {
    if (!inputs.usb) return cache_->libraryRows;
    const auto& table = sampleByID_.untracked();
    BitSet rows(cache_->filterColumns.count(), false);
    // Until drive areas are told apart, an area lists every drive sample.
    for (const SampleRecord& record : devices_->samples()) {
        const auto row = table.rowForID(record.id);
        // The row comes from the sample table and the bit set is sized by the columns, so a row
        // past its end is skipped.
        if (row && *row < rows.count) rows[*row] = true;
    }
    return rows;
}

// Rebuilt when countsRevision has moved. Code that changes a counted field must raise that number
// first, as apply does, or the old counts come back.
const LibraryCounts& AppModel::currentCounts() {
    return cache_->libraryCountsMemo.counts(cache_->countsRevision, [this] {
        return LibraryCounts::build(sampleByID_.untracked(), cache_->filterColumns);
    });
}

// Returns the memo's view if neither the data version nor the inputs have changed, and builds one
// otherwise. The places argument is not part of that key, so new locations must show up through
// placesRevision. The reference belongs to the memo; refilter copies it before going on.
const LibraryView& AppModel::buildView(LibraryViewMemo& memo, const LibraryInputs& inputs,
                                       const LibraryPlacesInput* places) {
    return memo.view(cache_->dataVersion, inputs, [&] {
        const auto& order = cache_->libraryOrder;
        // An order sorted before samples came or went no longer matches the columns. One with 100
        // rows against 101 columns entries is withheld, and the view is built without it until
        // requestOrder delivers a new one.
        const bool orderFits = order && static_cast<std::int64_t>(order->size()) == cache_->filterColumns.count();
        return LibraryView::build(inputs, cache_->filterColumns, sampleByID_.untracked(), baseRows(inputs),
                                  currentCounts(), places, orderFits ? &*order : nullptr);
    });
}

namespace {
LibraryInputs placesScoped(LibraryInputs inputs) {
    inputs.scope = LibraryScope::places;
    return inputs;
}
}  // namespace

void AppModel::refilter() {
    // While a search is pending, the present list stays on screen.
    if (search_->searchPending()) return;
    const LibraryInputs inputs = libraryInputs();
    LibraryView library = buildView(cache_->libraryViewMemo, inputs, nullptr);
    // Outside places mode the current places view is passed along unchanged, and publish does not
    // store it.
    LibraryView places = placesView_.untracked();
    if (library_->viewMode() == ViewMode::places) {
        const LibraryPlacesInput input{places_->locationsObserved().untracked(), cache_->locatedRows};
        places = buildView(cache_->placesViewMemo, placesScoped(inputs), &input);
    }
    publish(std::move(library), std::move(places));
}

void AppModel::refilterLibrary() {
    if (search_->searchPending()) return;
    LibraryView library = buildView(cache_->libraryViewMemo, libraryInputs(), nullptr);
    publish(std::move(library), placesView_.untracked());
}

void AppModel::refilterPlaces() {
    notePlaceholder("refilterPlaces");
    if (search_->searchPending()) return;
    const LibraryPlacesInput input{places_->locationsObserved().untracked(), cache_->locatedRows};
    const LibraryView& places = buildView(cache_->placesViewMemo, placesScoped(libraryInputs()), &input);
    const bool placesMode = library_->viewMode() == ViewMode::places;
    // The set comes first in the condition, so the view is stored in the other modes too and only
    // the revision depends on places mode. Swapping the operands would skip the store.
    if (placesView_.set(places) && placesMode) bumpListViewRevision();
    if (placesMode) {
        setVisibleRows(placesView_.untracked().rows);
        soundMap().modifyMapRevision([](MapRevision& revision) { ++revision.dots; });
    }
}

// Puts both views into effect. The two checks at the top run before anything is stored, so a view
// about to be replaced does not reach the screen. Each one removes its own cause before it calls
// refilter, so there are at most two restarts.
void AppModel::publish(LibraryView library, LibraryView places) {
    const LibraryInputs& stored = library_->inputs();
    if (stored.smart == SmartFilter::hidden && library.hiddenCount == 0) {
        // Nothing hidden is left to show: back to the whole library.
        library_->modifyInputs([](LibraryInputs& inputs) { inputs.smart = SmartFilter::all; });
        refilter();
        return;
    }
    if (stored.tag && !currentCounts().hasTag(*stored.tag)) {
        library_->modifyInputs([](LibraryInputs& inputs) { inputs.tag.reset(); });
        refilter();
        return;
    }
    const bool placesMode = library_->viewMode() == ViewMode::places;
    if (libraryView_.set(std::move(library)) && !placesMode) bumpListViewRevision();
    // Needs the library view stored just above, because it narrows the tree by that view's search
    // rows.
    refreshVisibleFolderTree();
    if (placesMode && placesView_.set(std::move(places))) bumpListViewRevision();
    // Picks from the views stored above, and pruneMapSelection below reads the rows it sets, so it
    // has to stay between them.
    selectVisibleRows();
    soundMap().modifyMapRevision([](MapRevision& revision) { ++revision.dots; });
    if (library_->viewMode() == ViewMode::map && snapshot_.untracked()) {
        clusterInfoForCurrentFilter();
        soundMap().refreshMapLegend();
    }
    pruneMapSelection();
    // Sent last, so that listeners find the rows, the folder tree and the pruned map selection
    // already in place.
    listChanged.emit();
}

void AppModel::selectVisibleRows() {
    const bool placesMode = library_->viewMode() == ViewMode::places;
    setVisibleRows(placesMode ? placesView_.untracked().rows : libraryView_.untracked().rows);
}

void AppModel::refreshVisibleFolderTree() {
    const auto& view = libraryView_.untracked();
    // The tree is narrowed only for a search within the library. With a drive selected, or without
    // search rows, the full tree is shown.
    if (library_->usbSelectionValue() || !view.searchRows) {
        visibleFolderTree_.set(folderTree_.untracked());
        return;
    }
    const auto kept = keptFolderIDs();
    visibleFolderTree_.set(FolderNode::narrowed(folderTree_.untracked(), *view.searchRows, sampleByID_.untracked(),
                                                cache_->filterColumns,
                                                FolderNode::RootIDs(unavailableRootIDs_.untracked().begin(),
                                                                    unavailableRootIDs_.untracked().end()),
                                                std::unordered_set<std::string>(kept.begin(), kept.end())));
}

// Lists the ids of the selected folder and its parents, so narrowing can be told to keep them.
// Root 7 with the path "Drums/Kicks" gives "7|", "7|Drums/" and "7|Drums/Kicks/"; an empty path
// gives just "7|". No selection, or one no longer in the tree, gives an empty list.
std::vector<std::string> AppModel::keptFolderIDs() const {
    const auto& selected = library_->folderSelectionValue();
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
        // After the last slash find returns npos, which min turns into the end of the path.
        const std::size_t end = std::min(full.find('/', start), full.size());
        // Skips the empty parts that leading, doubled or trailing slashes produce.
        if (end > start) {
            path.append(full, start, end - start);
            path += '/';
            ids.push_back(prefix + path);
        }
        start = end + 1;
    }
    return ids;
}

void AppModel::pruneMapSelection() {
    // Without an active filter nothing is hidden from the map, and in places mode the visible rows
    // belong to another view, so the selection is left alone.
    if (!libraryView_.untracked().filtersActive || library_->viewMode() == ViewMode::places) return;
    const auto& chosen = selectionState().mapSelectionIDs();
    if (chosen.empty()) return;
    IDSet shown(sampleByID_.untracked().maxID());
    for (const std::int64_t id : idsOfRows(visibleRows_.untracked())) shown.insert(id);
    if (auto kept = SelectionPruning::pruned(chosen, [&](std::int64_t id) { return shown.contains(id); })) {
        selectionState().setMapSelection(std::move(*kept));
    }
}

std::optional<std::int64_t> AppModel::visibleRowPosition(std::int64_t id) {
    const auto row = sampleByID_.untracked().rowForID(id);
    if (!row) return std::nullopt;
    // A quick way out before the linear search: a clear bit means that the row is not listed. If
    // the set is missing or too short to cover the row, the search decides.
    if (const auto& listed = cache_->visibleRowSet; listed && *row < listed->count && !(*listed)[*row]) {
        return std::nullopt;
    }
    const auto& rows = visibleRows_.untracked();
    const auto found = std::find(rows.begin(), rows.end(), static_cast<std::int32_t>(*row));
    if (found == rows.end()) return std::nullopt;
    return static_cast<std::int64_t>(found - rows.begin());
}

std::optional<BitSet> AppModel::mapMask(const AnalysisSnapshot& analysis) {
    // No value means no filter, which is different from an empty list: that one says a filter is
    // active and matches nothing.
    std::optional<std::vector<std::int64_t>> visibleIDs;
    if (libraryView_.untracked().filtersActive) visibleIDs = idsOfRows(visibleRows_.untracked());
    const auto& layout = map().layout();
    return MapMask::make(analysis.index, visibleIDs, layout ? std::optional<BitSet>(layout->valid) : std::nullopt);
}

// Sorts the library off the main queue. The sort key is taken from the table here, before the task
// starts, so the worker reads neither the table nor the columns.
void AppModel::requestOrder() {
    const std::int64_t token = ++cache_->orderToken;
    const std::int64_t version = cache_->dataVersion;
    const LibrarySortChoice sort = library_->inputs().sort;
    const auto& table = sampleByID_.untracked();
    auto key = std::make_shared<LibraryOrder::Key>(LibraryOrder::key(table, cache_->filterColumns, sort));
    const auto descending = LibraryOrder::descending(sort);
    const auto count = static_cast<std::int32_t>(table.count());
    // Stops an older sort early, but one that has already posted its result can no longer be
    // stopped this way; the token check below catches it.
    if (cache_->orderTask) cache_->orderTask->cancel();
    std::weak_ptr<AppModel> owner = weak_from_this();
    MainQueue& queue = queue_;
    cache_->orderTask = TaskHandle::run([=, &queue](const TaskHandle& handle) {
        auto rows = LibraryOrder::make(0, count, {*key}, descending);
        if (handle.isCancelled()) return;
        queue.post([owner, token, version, rows = std::move(rows)]() mutable {
            const auto model = owner.lock();
            if (!model) return;
            auto& cache = *model->cache_;
            // Drops an outdated result. If request 5 arrives after request 6 was made, the tokens
            // differ; if the data changed since the sort began, the versions differ and the rows
            // may point at other samples.
            if (cache.orderToken != token || cache.dataVersion != version) return;
            cache.libraryOrder = std::move(rows);
            ++cache.orderRevision;
            model->refilter();
        });
    });
    holdStoreTask(*cache_->orderTask);
}

// Works out how much an edit has to redo. The map's colors, the counts and the list are tested
// separately, so an edit that leaves the list alone can still recolor the map or change the
// counts.
void AppModel::apply(const LibraryEdit& edit) {
    const LibraryInputs inputs = rebuildInputs();
    const LibraryRebuild decision = LibraryRebuild::decide(edit, inputs.fieldsRead(), inputs.sort.fields());
    if (!(edit.fields & fields(map().colorMode())).isEmpty()) soundMap().refreshMapColoring();
    const bool counted = !(edit.fields & LibraryField::counted).isEmpty();
    // Raised before either path below reads the counts, which would otherwise come from the memo
    // unchanged.
    if (counted) ++cache_->countsRevision;
    if (decision == LibraryRebuild::now) {
        // Raised before requestOrder, which notes the version it sorts for. In the opposite order
        // its result would be dropped as outdated.
        ++cache_->dataVersion;
        requestOrder();
        refilter();
        return;
    }
    // The list on screen stays; the other view rebuilds next time when the
    // edit touches what it reads.
    const LibraryInputs other =
        library_->viewMode() == ViewMode::places ? libraryInputs() : placesScoped(rebuildInputs());
    // Nothing is rebuilt at this point; the new version only makes the memos miss the next time a
    // view is asked for.
    if (!(edit.fields & other.fieldsRead()).isEmpty()) ++cache_->dataVersion;
    if (counted) {
        const LibraryCounts& counts = currentCounts();
        // With no rebuild, the view on screen gets the new counts directly and keeps its rows.
        libraryView_.modify([&](LibraryView& view) { view.update(counts); });
    }
}

}  // namespace velk
