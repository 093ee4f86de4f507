/*
 * Keeps the sample table in step with the library model. update() compares its inputs with the
 * values and revisions remembered from earlier, refreshes single rows or rebuilds the lines, then
 * repairs and reapplies the selection. Opening and closing a sample's child lines goes through
 * toggle() and refreshRows(), which reload the table whole. Joined parts are read in a background
 * job and come back through the main queue, where a cancel token, a version number and the shared
 * self_ cell decide whether the answer still counts.
 */
#include "VelkStudio/Coordination/LibraryList/LibraryListCoordinator.hpp"

#include <algorithm>
#include <unordered_set>

#include "VelkCore/Features/Devices/Cards/DevicePlaces.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Library/List/Table/SelectionSummary.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace velk {

namespace {

// A plain list that shrinks by more than this is reloaded whole: removing
// that many rows one range at a time costs more than reading them again.
constexpr std::int64_t largestRemoval = 16'000;

}  // namespace

// The lock is held during the read itself, so close() waits for a read under way, and once it has
// returned no further read can start. None means closed, which differs from an empty list of
// parts.
std::optional<std::vector<JoinedPart>> JoinedPartsReader::parts(const std::filesystem::path& url) {
    const std::lock_guard hold(lock_);
    if (!read_) return std::nullopt;
    return read_(url);
}

void JoinedPartsReader::close() {
    const std::lock_guard hold(lock_);
    read_ = nullptr;
}

// self_ is a shared cell holding this object's address. Jobs copy the cell, not the address, and
// look into it when they run on the queue; the destructor empties it.
LibraryListCoordinator::LibraryListCoordinator(std::unique_ptr<ListModel> model, MainQueue& queue)
    : runInBackground([](std::function<void()> job) { detail::runOnSharedPool(std::move(job)); }),
      model_(std::move(model)),
      queue_(queue),
      self_(std::make_shared<LibraryListCoordinator*>(this)) {}

LibraryListCoordinator::~LibraryListCoordinator() {
    *self_ = nullptr;
    // Lets a running job stop before its next file. An answer already queued is dropped through
    // the emptied cell.
    if (joinedRefreshToken_) joinedRefreshToken_->cancel();
}

bool LibraryListCoordinator::isNotFound(const SampleRecord& record) const {
    return SampleAvailability::isNotFound(record, model_->unavailableRootIDs());
}

bool LibraryListCoordinator::shouldSelectRow(std::int64_t row) const {
    return lines_.shouldSelectRow(row, model_->unavailableRootIDs());
}

std::optional<int> LibraryListCoordinator::drumTrack(std::int64_t id) const {
    const auto found = drumTracks_.find(id);
    if (found == drumTracks_.end()) return std::nullopt;
    return found->second;
}

// The pointer leads into the current matches and is good only until update() assigns new ones.
const SegmentMatch* LibraryListCoordinator::matchOf(std::int64_t id) const {
    const auto found = lines_.segmentMatches.find(id);
    return found == lines_.segmentMatches.end() ? nullptr : &found->second;
}

// A placement set on the coordinator wins; without one, the model is asked for the placement of
// the pool's drive. With no pool, whatever is set, even nothing, is passed on.
void LibraryListCoordinator::rebuildRows() {
    if (poolPlacement || !lines_.pool) {
        lines_.rebuild(model_->visibleList(), poolPlacement);
        return;
    }
    lines_.rebuild(model_->visibleList(), model_->poolPlacement(lines_.pool->drive));
}

// The function keeps the layout and not the device. A sample that lies in no pool gets an empty
// folder list.
PoolPlacement poolPlacementOf(const DeviceProfile& device) {
    return [layout = device.layout()](const SampleRecord& record) {
        const DeviceLocation location = layout.location(record.relPath);
        const DeviceLocation::Pool* pool = location.pool();
        return pool ? pool->folders : std::vector<std::string>{};
    };
}

PoolPlacement ListModel::poolPlacement(const std::string& drive) const {
    (void)drive;
    // The drive makes no difference here: the first built-in profile is used, so that list must
    // not be empty.
    return poolPlacementOf(DeviceProfile::builtIn()[0]);
}

ListUpdate LibraryListCoordinator::update(const ListInputs& inputs) {
    ListUpdate done;
    // Nothing is remembered without a table, so the same inputs still count as new once there is
    // one.
    if (!table_) return done;
    const bool matchesSame = inputs.segmentMatches == lines_.segmentMatches;
    // The opened timestamps belong to the old matches. The comparison has to come before the new
    // matches are stored below.
    if (!matchesSame) lines_.expandedTimestamps.clear();
    const bool drumSame = inputs.drumTracks == drumTracks_;
    lines_.segmentMatches = inputs.segmentMatches;
    drumTracks_ = inputs.drumTracks;
    const bool linksChanged = inputs.joinedLinksRevision != joinedLinksRevision_;
    if (linksChanged) {
        joinedLinksRevision_ = inputs.joinedLinksRevision;
        // Parts already read may be out of date after a link change, so they are dropped and read
        // again.
        refreshExpandedJoinedParts(true);
    }

    // Decides whether the set of lines can have changed. A new drum track assignment is not among
    // the reasons: it alters how rows look, not which rows there are.
    bool rebuild = inputs.listViewRevision != viewRevision_;
    if (!rebuild) {
        const bool poolChanged = inputs.pool != lines_.pool;
        rebuild = !matchesSame || poolChanged || linksChanged;
    }
    if (!rebuild) {
        // A set, so a row reached in two ways is refreshed once and the rows come out in ascending
        // order.
        std::set<std::int64_t> rows;
        if (!drumSame) {
            for (const std::int64_t row : table_->visibleRows()) rows.insert(row);
        }
        if (inputs.recordChangeRevision != recordChangeRevision_) {
            recordChangeRevision_ = inputs.recordChangeRevision;
            // Edited records keep their rows; the lines read them anew.
            lines_.refreshRecords(model_->library());
            // Takes the changes out of the model, so this must run only when they are used or, as
            // after a rebuild, no longer needed.
            const std::set<std::int64_t> changed = model_->takeRecordChanges();
            // Every line standing for a changed sample, not only the first:
            // a sample shown as a part line above and as its own row below
            // must not keep its old look in either.
            for (const std::int64_t id : changed) {
                for (const std::int64_t row : lines_.rowsShowing(id)) {
                    if (row < lines_.rowCount()) rows.insert(row);
                }
            }
        }
        if (!rows.empty()) {
            done.reload = ListUpdate::Reload::rows;
            done.rows.assign(rows.begin(), rows.end());
            table_->refreshRows(done.rows);
        }
    } else {
        viewRevision_ = inputs.listViewRevision;
        recordChangeRevision_ = inputs.recordChangeRevision;
        lines_.pool = inputs.pool;
        // The old count and plainness are saved first because they are overwritten below, before
        // the choice between a count change and a reload.
        const std::int64_t oldCount = lastRowCount_;
        const bool wasPlain = wasPlainList_;
        rebuildRows();
        const bool plain = lines_.isPlain();
        const std::int64_t count = lines_.rowCount();
        wasPlainList_ = plain;
        lastRowCount_ = count;
        done.rebuilt = true;
        // The first update reloads: nothing was shown before it.
        if (wasPlain && plain && oldCount - count <= largestRemoval) {
            // From 20,000 rows to 5,000 is a loss of 15,000 and stays a count change; to 3,000 it
            // is 17,000 and the table is reloaded. A growing list gives a negative difference and
            // passes the test.
            if (count != oldCount) {
                done.reload = ListUpdate::Reload::count;
                table_->rowCountChanged(oldCount, count);
            }
            // Needed even when the count is the same, since other samples may now stand in those
            // rows.
            table_->refreshVisibleRows();
        } else {
            done.reload = ListUpdate::Reload::all;
            table_->reloadAll();
        }
        (void)model_->takeRecordChanges();
    }

    // Selection repair: only samples still shown stay selected.
    const std::vector<std::int64_t> given(inputs.selection.begin(), inputs.selection.end());
    const auto unavailable = model_->unavailableRootIDs();
    const SampleTable& library = lines_.rows().table;
    // A sample stays selected if it is in the library, has a row and its file is not missing. No
    // result means there is nothing to repair.
    const auto pruned = SelectionPruning::pruned(given, [&](std::int64_t id) {
        const SampleRecord* record = library[id];
        return record && lines_.rowOf(id) && !SampleAvailability::isNotFound(*record, unavailable);
    });
    std::set<std::int64_t> kept = inputs.selection;
    if (pruned) {
        kept = std::set<std::int64_t>(pruned->begin(), pruned->end());
        done.repairQueued = true;
        // The model's selection is changed later from the queue, while the table gets the repaired
        // set at once further down. The coordinator may be gone by then, so the cell is read
        // inside the job.
        queue_.post([self = self_, kept] {
            LibraryListCoordinator* list = *self;
            if (!list) return;
            SelectionState& selection = list->model_->selection();
            if (!kept.empty()) {
                if (kept != selection.selectedIDs()) selection.keepOnly(kept);
                const auto focused = selection.selectedID();
                // A focus outside the remaining selection moves to the lowest remaining id, the
                // first in the ordered set; a focus still selected is left alone.
                if (focused && !selection.selectedIDs().contains(*focused) && !selection.selectedIDs().empty()) {
                    list->model_->select(*selection.selectedIDs().begin(), false, false, true);
                }
            } else {
                if (!selection.selectedIDs().empty()) selection.keepOnly({});
                list->model_->select(std::nullopt, false, false, false);
            }
        });
    }

    const bool stripes = lines_.rowCount() > 0;
    if (table_->stripes() != stripes) table_->setStripes(stripes);
    applySelection(kept);
    if (table_->shownSort() != inputs.sort) table_->showSort(inputs.sort);
    // A new shuffle is a new order, so the table starts from the top. This comes after the
    // selection and sort are shown.
    if (inputs.shuffleSeed != shuffleSeed_) {
        shuffleSeed_ = inputs.shuffleSeed;
        done.scrolledToTop = true;
        table_->scrollToTop();
    }
    return done;
}

// One sample can stand on several lines, so rows already selected for a wanted id are kept, and
// only ids without one get the row from rowOf. With a sample on rows 3 and 8 and row 8 selected,
// the selection stays on 8 and does not jump to 3.
void LibraryListCoordinator::applySelection(const std::set<std::int64_t>& ids) {
    if (!table_) return;
    std::set<std::int64_t> rows;
    std::set<std::int64_t> kept;
    for (const std::int64_t row : table_->selectedRows()) {
        const SampleRecord* record = lines_.sample(row);
        if (record && ids.contains(record->id)) {
            rows.insert(row);
            kept.insert(record->id);
        }
    }
    for (const std::int64_t id : ids) {
        if (kept.contains(id)) continue;
        if (const auto row = lines_.rowOf(id)) rows.insert(*row);
    }
    const std::vector<std::int64_t> wanted(rows.begin(), rows.end());
    // An unchanged selection is not set again.
    if (wanted == table_->selectedRows()) return;
    table_->selectRows(wanted);
}

void LibraryListCoordinator::toggle(const SampleRecord& sample) {
    if (lines_.timestampDisclosure(sample)) {
        // erase returns 0 when the sample was not open, and then it is opened.
        if (!lines_.expandedTimestamps.erase(sample.id)) lines_.expandedTimestamps.insert(sample.id);
        refreshRows();
        return;
    }
    toggleJoined(sample);
}

void LibraryListCoordinator::toggleJoined(const SampleRecord& sample) {
    if (lines_.expandedJoined.contains(sample.id)) {
        // Must come before the lines are rebuilt, because it looks up the rows of the children
        // that are about to go.
        keepSelectionWhenCollapsing(sample);
        lines_.expandedJoined.erase(sample.id);
        // Forgetting the parts means that opening the sample again reads them anew.
        lines_.joinedParts.erase(sample.id);
    } else {
        lines_.expandedJoined.insert(sample.id);
    }
    // The read runs in the background, so the table is refreshed now and once more when the parts
    // arrive.
    refreshExpandedJoinedParts(false);
    refreshRows();
}

void LibraryListCoordinator::refreshExpandedJoinedParts(bool invalidate) {
    if (joinedRefreshToken_) joinedRefreshToken_->cancel();
    joinedRefreshToken_.reset();
    // Each call makes earlier answers stale, even when it starts no read itself.
    const std::int64_t version = ++joinedRefreshVersion_;
    if (invalidate) lines_.joinedParts.clear();
    if (lines_.expandedJoined.empty()) return;
    const auto source = model_->joinedPartsReader();
    if (!source) return;
    std::vector<std::pair<std::int64_t, std::filesystem::path>> wanted;
    for (const std::int64_t id : lines_.expandedJoined) {
        // Parts already held are not read again, so opening a second sample reads just that one.
        if (lines_.joinedParts.contains(id)) continue;
        if (const SampleRecord* record = lines_.rows().table[id]) wanted.emplace_back(id, record->url());
    }
    if (wanted.empty()) return;
    auto token = CancelToken::make();
    joinedRefreshToken_ = token;
    // The paths were copied above, so the job touches no library records, and it passes `self` on
    // without looking into it. The queue is held by reference and must outlive the job.
    runInBackground([source, wanted, token, version, self = self_, &queue = queue_] {
        std::unordered_map<std::int64_t, std::vector<JoinedPart>> loaded;
        for (const auto& [id, url] : wanted) {
            if (token->isCancelled()) return;
            auto parts = source->parts(url);
            // Closed meanwhile: the library is gone, so is the answer.
            if (!parts) return;
            // Collected for all the samples first, so one answer brings a single refresh.
            loaded[id] = std::move(*parts);
        }
        if (token->isCancelled()) return;
        queue.post([self, token, version, loaded = std::move(loaded)]() mutable {
            LibraryListCoordinator* list = *self;
            // Back on the queue, the answer counts only if the coordinator lives, the read was not
            // cancelled and no newer one was asked for.
            if (!list || token->isCancelled() || list->joinedRefreshVersion_ != version) return;
            for (auto& [id, parts] : loaded) list->lines_.joinedParts[id] = std::move(parts);
            list->joinedRefreshToken_.reset();
            list->refreshRows();
        });
    });
}

// Always reloads whole. The count and plainness are stored so that the next update() measures its
// change from the lines shown now.
void LibraryListCoordinator::refreshRows() {
    if (!table_) return;
    rebuildRows();
    wasPlainList_ = lines_.isPlain();
    lastRowCount_ = lines_.rowCount();
    table_->reloadAll();
    const bool stripes = lines_.rowCount() > 0;
    if (table_->stripes() != stripes) table_->setStripes(stripes);
    applySelection(model_->selection().selectedIDs());
}

// Moves the selection off the child lines before they disappear. The range excludes its end:
// children on rows 4 to 6 are given as 4 and 7. If no child is selected, nothing changes.
void LibraryListCoordinator::keepSelectionWhenCollapsing(const SampleRecord& sample) {
    if (!table_) return;
    const auto range = lines_.childRange(sample.id);
    if (!range) return;
    const auto selected = table_->selectedRows();
    const auto inside = [&](std::int64_t row) { return row >= range->first && row < range->second; };
    if (std::none_of(selected.begin(), selected.end(), inside)) return;
    std::vector<std::int64_t> ids;
    for (const std::int64_t row : selected) {
        if (inside(row)) continue;
        if (const SampleRecord* record = lines_.sample(row)) ids.push_back(record->id);
    }
    // When only children were selected, their parent takes over the selection.
    if (ids.empty()) ids.push_back(sample.id);
    SelectionState& selection = model_->selection();
    selection.setSelection(std::set<std::int64_t>(ids.begin(), ids.end()));
    const auto focused = selection.selectedID();
    if (focused && selection.selectedIDs().contains(*focused)) return;
    // The focus was lost with the children, so it goes to the last id collected, which is the
    // parent if nothing else was selected.
    model_->select(ids.back(), false, false, true);
}

}  // namespace velk
