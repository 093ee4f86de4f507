// The decisions of a folder sync, apart from the database and the files.

#include "VelkCore/Storage/Store/SyncPlan.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Support/DebugAssert.hpp"

namespace velk {

// Sizes must match exactly, while times may differ by less than the tolerance. Content is not
// compared, so an edit that keeps both counts as unchanged.
bool SyncPlanner::sameFacts(const Row& row, const ScannedFile& file) {
    return row.size == file.size && std::fabs(row.mtime - file.mtime) < mtimeTolerance;
}

SyncResult SyncPlanner::Plan::result() const {
    SyncResult result;
    for (const auto& step : steps) {
        switch (step.kind) {
            case Kind::unchanged: ++result.unchanged; break;
            case Kind::changed: ++result.changed; break;
            case Kind::moved: ++result.moved; break;
            case Kind::inserted: ++result.added; break;
        }
    }
    result.missing = static_cast<int>(missing.size());
    return result;
}

// The order matters: pairing by number needs both path indexes filled, and the content groups and
// the read list both depend on the occupied targets it finds. The index holds pointers into
// `input_.rows`, so that vector must not change afterwards.
SyncPlanner::SyncPlanner(Input input) : input_(std::move(input)) {
    rowsByPath_.reserve(input_.rows.size());
    for (const auto& row : input_.rows) rowsByPath_.emplace(row.relPath, &row);
    scannedPaths_.reserve(input_.scanned.size());
    for (const auto& file : input_.scanned) scannedPaths_.insert(file.relPath);
    if (input_.trustFileNumbers && !input_.rows.empty()) pairFileNumbers();

    // Rows that may continue under another path by content.
    for (const auto& row : input_.rows) {
        if (!row.fingerprint) continue;
        // A row whose path was scanned has not vanished, unless the file there was found to be a
        // different one.
        if (scannedPaths_.contains(row.relPath) && !occupiedTargets_.contains(row.relPath)) continue;
        if (row.fileID && pairedNumbers_.contains(*row.fileID)) continue;
        vanishedByContent_[*row.fingerprint].push_back(row.relPath);
    }
    listReads();
}

const SyncPlanner::Row* SyncPlanner::rowAt(std::string_view path) const {
    auto found = rowsByPath_.find(path);
    return found == rowsByPath_.end() ? nullptr : found->second;
}

// Finds renames by file number, without reading content. Example: rows a (number 10) and b (number
// 20) are scanned as a with 20 and b with 10. Both paths count as replaced, so if sizes and times
// match, a takes b's row and b takes a's, and both paths become occupied targets.
void SyncPlanner::pairFileNumbers() {
    const auto& scanned = input_.scanned;
    std::unordered_set<std::string_view> replaced;
    for (const auto& file : scanned) {
        const Row* row = rowAt(file.relPath);
        // Both numbers must be known; a file without one is taken to be the file its row
        // describes.
        if (row && row->fileID && file.fileID && *row->fileID != *file.fileID) replaced.insert(file.relPath);
    }
    std::unordered_map<std::int64_t, std::vector<const Row*>> vanishedByNumber;
    for (const auto& row : input_.rows) {
        // Rows already marked missing are not paired by number, but they can still be found again
        // by content.
        if (row.status == SampleStatus::missing || !row.fileID) continue;
        if (!scannedPaths_.contains(row.relPath) || replaced.contains(row.relPath))
            vanishedByNumber[*row.fileID].push_back(&row);
    }
    std::unordered_map<std::int64_t, std::vector<const ScannedFile*>> newByNumber;
    for (const auto& file : scanned) {
        if (!file.fileID) continue;
        if (!rowAt(file.relPath) || replaced.contains(file.relPath)) newByNumber[*file.fileID].push_back(&file);
    }
    for (const auto& [number, files] : newByNumber) {
        auto vanished = vanishedByNumber.find(number);
        // Hard links share one number, so a number seen on several new files or several vanished
        // rows does not tell which belongs to which and is passed over.
        if (files.size() != 1 || vanished == vanishedByNumber.end() || vanished->second.size() != 1) continue;
        // File numbers are handed out again soon after a file is deleted:
        // only a file with the row's size and time is the same file. A
        // refused pair stays open to pairing by content.
        if (!sameFacts(*vanished->second.front(), *files.front())) continue;
        numberMoves_.emplace(files.front()->relPath, vanished->second.front());
        pairedNumbers_.insert(number);
    }
    // A file moved onto the path of a row that stays is no move.
    for (bool dropped = true; dropped;) {
        dropped = false;
        std::unordered_set<std::int64_t> movingIDs;
        for (const auto& [path, row] : numberMoves_) movingIDs.insert(row->id);
        for (auto it = numberMoves_.begin(); it != numberMoves_.end();) {
            const Row* sitting = rowAt(it->first);
            if (sitting && !movingIDs.contains(sitting->id)) {
                it = numberMoves_.erase(it);
                dropped = true;
            } else {
                ++it;
            }
        }
    }
    // A path whose row moves away holds a file of its own: it is new, not
    // that row. That is a target whose row moves on, and also the path a
    // file was renamed from when another file was saved under the old name.
    for (const auto& [path, row] : numberMoves_) {
        if (rowAt(path)) occupiedTargets_.insert(path);
        if (auto scannedPath = scannedPaths_.find(row->relPath); scannedPath != scannedPaths_.end())
            occupiedTargets_.insert(*scannedPath);
    }
}

// Picks the files whose content must be read before plan() can run. A new file is read if it is
// joined, if all new files are wanted, or if some vanished row has a fingerprint it could match.
void SyncPlanner::listReads() {
    const bool mayBeMove = !vanishedByContent_.empty();
    for (std::size_t i = 0; i < input_.scanned.size(); ++i) {
        const ScannedFile& file = input_.scanned[i];
        const Row* row = rowAt(file.relPath);
        const bool isNew = !row || occupiedTargets_.contains(file.relPath);
        const bool joined = input_.joinedPaths.contains(file.relPath);
        if (isNew) {
            if (joined || input_.fingerprintEveryNewFile || mayBeMove) reads_.push_back({i, true, joined});
            continue;
        }
        if (!joined) continue;
        // A joined file with a row is read again when its size or time differs, or when its path
        // is not yet settled.
        if (!sameFacts(*row, file) || !input_.settledJoinedPaths.contains(file.relPath))
            reads_.push_back({i, false, true});
    }
}

// Besides the files listed for a joined check, a new file needs a snapshot when its fingerprint
// equals that of a vanished row at a joined path, since it may be that joined file under a new
// name.
bool SyncPlanner::needsSnapshot(const Read& read, const std::optional<std::string>& fingerprint) const {
    if (read.needsJoinedCheck) return true;
    if (!read.isNew || !fingerprint) return false;
    auto group = vanishedByContent_.find(*fingerprint);
    if (group == vanishedByContent_.end()) return false;
    return std::any_of(group->second.begin(), group->second.end(),
                       [&](const std::string& path) { return input_.joinedPaths.contains(path); });
}

// Gives each scanned file one step, then lists the rows no file claimed. A file without a usable
// fingerprint cannot be paired by content and ends up inserted, unless its number already paired
// it.
SyncPlanner::Plan SyncPlanner::plan(const Fingerprints& fingerprints) const {
    const auto& scanned = input_.scanned;

    // Moves by content, for files with no row at their path.
    MovePairing::PathGroups newByContent;
    for (const auto& file : scanned) {
        // Only paths without a row take part, so a content move never lands on a path another row
        // holds.
        if (rowAt(file.relPath) || numberMoves_.contains(file.relPath)) continue;
        auto found = fingerprints.find(file.relPath);
        if (found == fingerprints.end() || !found->second) continue;
        if (vanishedByContent_.contains(*found->second)) newByContent[*found->second].push_back(file.relPath);
    }
    std::unordered_map<std::string_view, const Row*> moves(numberMoves_.begin(), numberMoves_.end());
    const auto contentPairs = MovePairing::pair(vanishedByContent_, newByContent);
    for (const auto& [newPath, oldPath] : contentPairs) {
        if (const Row* row = rowAt(oldPath)) moves.emplace(newPath, row);
    }

    Plan plan;
    plan.steps.reserve(scanned.size());
    // Rows moved by number may swap or chain through each other's paths, so they are listed for
    // parking. Content moves go to free paths and are left out.
    for (const auto& [path, row] : numberMoves_) plan.parked.push_back(indexOf(row));
    std::sort(plan.parked.begin(), plan.parked.end());
    std::unordered_set<std::int64_t> handled;
    for (std::size_t i = 0; i < scanned.size(); ++i) {
        const ScannedFile& file = scanned[i];
        const Row* row = rowAt(file.relPath);
        if (row && !occupiedTargets_.contains(file.relPath)) {
            const bool same = sameFacts(*row, file);
            // The last value is true only when a row marked missing is back with the same size and
            // time; a changed file gets false.
            plan.steps.push_back({same ? Kind::unchanged : Kind::changed, i, indexOf(row),
                                  same && row->status == SampleStatus::missing});
            continue;
        }
        if (auto move = moves.find(file.relPath); move != moves.end()) {
            const Row& moved = *move->second;
            // Noted by id so that the loop over the rows below does not also report the moved row
            // as missing.
            handled.insert(moved.id);
            plan.steps.push_back({Kind::moved, i, indexOf(&moved), moved.status == SampleStatus::missing});
            continue;
        }
        plan.steps.push_back({Kind::inserted, i, std::nullopt, false});
    }
    // A row is missing when its path was not scanned, or now holds another file, and no move took
    // it. Rows already marked missing are listed again, so they count in the result too.
    for (const auto& row : input_.rows) {
        if ((scannedPaths_.contains(row.relPath) && !occupiedTargets_.contains(row.relPath)) ||
            handled.contains(row.id))
            continue;
        plan.missing.push_back(indexOf(&row));
    }
    checkCoverage(plan);
    return plan;
}

// Does nothing when NDEBUG is defined. Each row's count must be exactly 1: 0 means it was lost, 2
// that it was used twice. This also requires unique paths among the scanned files and among the
// rows, as a path scanned twice would claim its row twice.
void SyncPlanner::checkCoverage([[maybe_unused]] const Plan& plan) const {
#ifndef NDEBUG
    // Every scanned path lands in exactly one step, and every row in exactly
    // one step or among the missing.
    VELK_DEBUG_ASSERT(plan.steps.size() == input_.scanned.size());
    std::vector<int> seen(input_.rows.size(), 0);
    for (const auto& step : plan.steps) {
        VELK_DEBUG_ASSERT(step.row.has_value() == (step.kind != Kind::inserted));
        if (step.row) ++seen[*step.row];
    }
    for (auto row : plan.missing) ++seen[row];
    VELK_DEBUG_ASSERT(std::all_of(seen.begin(), seen.end(), [](int count) { return count == 1; }));
#endif
}

}  // namespace velk
