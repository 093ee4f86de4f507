/*
 * Keeps the state behind the model list and the pack downloads; it does no network or file work
 * and takes no locks itself. A list load starts with beginLoad(), which carries the current list
 * along, and ends in finishLoad(), failLoad() or cancelLoad(), which do nothing unless a load is
 * running. Pack downloads open as a batch through begin(), report progress or failure by id, and
 * are closed by end(). One map holds each pack's state and another its batch number, and a pack
 * that fails keeps its message but leaves its batch.
 */
#include "VelkCore/Features/Audio/ML/Hub/ModelDownloads.hpp"

#include <set>

namespace velk {

// Returns false while a load runs, so two never overlap. A loaded list is fetched again only when
// forced.
bool ManifestState::beginLoad(bool force) {
    if (std::holds_alternative<Loading>(value)) return false;
    if (auto* loaded = std::get_if<Loaded>(&value)) {
        if (!force) return false;
        // The new Loading is built from the old manifest before the assignment replaces the
        // variant's content, so `loaded` is still valid when it is read.
        value = Loading{std::move(loaded->manifest)};
        return true;
    }
    if (auto* failed = std::get_if<Failed>(&value)) {
        // A failure that still has an earlier list to show waits for a forced reload; one without
        // a list may be retried at once.
        if (failed->previous && !force) return false;
        value = Loading{std::move(failed->previous)};
        return true;
    }
    value = Loading{};
    return true;
}

bool ManifestState::finishLoad(ModelManifest manifest) {
    if (!std::holds_alternative<Loading>(value)) return false;
    value = Loaded{std::move(manifest)};
    return true;
}

bool ManifestState::failLoad(std::string text) {
    auto* loading = std::get_if<Loading>(&value);
    if (!loading) return false;
    value = Failed{std::move(text), std::move(loading->previous)};
    return true;
}

void ManifestState::cancelLoad() {
    auto* loading = std::get_if<Loading>(&value);
    if (!loading) return;
    if (loading->previous) {
        value = Loaded{std::move(*loading->previous)};
    } else {
        value = NotLoaded{};
    }
}

void ManifestState::adopt(ModelManifest manifest) {
    // While a load runs, the adopted list becomes its fallback and the state stays Loading, so the
    // running load can still finish and replace it.
    if (std::holds_alternative<Loading>(value)) {
        value = Loading{std::move(manifest)};
    } else {
        value = Loaded{std::move(manifest)};
    }
}

std::optional<ModelManifest> ManifestState::manifest() const {
    if (const auto* loaded = std::get_if<Loaded>(&value)) return loaded->manifest;
    if (const auto* loading = std::get_if<Loading>(&value)) return loading->previous;
    if (const auto* failed = std::get_if<Failed>(&value)) return failed->previous;
    return std::nullopt;
}

std::optional<std::string> ManifestState::error() const {
    if (const auto* failed = std::get_if<Failed>(&value)) return failed->text;
    return std::nullopt;
}

bool ModelDownloads::isWorkingItem(const std::string& id) const {
    const auto found = items_.find(id);
    return found != items_.end() && std::holds_alternative<Working>(found->second);
}

std::optional<ModelDownloads::Batch> ModelDownloads::begin(const std::vector<std::string>& ids) {
    std::vector<std::string> selected;
    for (const auto& id : ids) {
        // With a already working in batch 0, begin({a, b}) opens batch 1 for b alone. A failed
        // pack can be chosen again, and its message is then replaced by fresh progress.
        if (!(isWorkingItem(id) && batchOf_.contains(id))) selected.push_back(id);
    }
    if (selected.empty()) return std::nullopt;
    const int batch = nextBatch_++;
    for (const auto& id : selected) {
        items_[id] = Working{DownloadProgress<ModelInstallPhase>{ModelInstallPhase::downloading, 0, 0}};
        batchOf_[id] = batch;
    }
    return Batch{batch, selected};
}

void ModelDownloads::setProgress(const DownloadProgress<ModelInstallPhase>& progress, const std::string& id) {
    // Progress that arrives after the pack failed or was removed is dropped, so it cannot bring
    // the item back.
    if (isWorkingItem(id)) items_[id] = Working{progress};
}

void ModelDownloads::fail(const std::string& id, std::string text) {
    if (!isWorkingItem(id)) return;
    items_[id] = Failed{std::move(text)};
    batchOf_.erase(id);
}

void ModelDownloads::remove(const std::string& id) {
    items_.erase(id);
    batchOf_.erase(id);
}

void ModelDownloads::end(int batch) {
    for (auto it = batchOf_.begin(); it != batchOf_.end();) {
        if (it->second != batch) {
            ++it;
            continue;
        }
        // The item is erased while `it` is still valid, as its key is needed for the lookup; the
        // batch entry goes next.
        if (isWorkingItem(it->first)) items_.erase(it->first);
        it = batchOf_.erase(it);
    }
}

// Looks for failures only: a pack with no item counts as arrived, and an empty list gives true.
bool ModelDownloads::allArrived(const std::vector<std::string>& ids) const {
    for (const auto& id : ids) {
        const auto found = items_.find(id);
        if (found != items_.end() && std::holds_alternative<Failed>(found->second)) return false;
    }
    return true;
}

std::optional<int> ModelDownloads::batchOf(const std::string& id) const {
    const auto found = batchOf_.find(id);
    if (!isWorkingItem(id) || found == batchOf_.end()) return std::nullopt;
    return found->second;
}

std::vector<int> ModelDownloads::workingBatches() const {
    // The set lists each batch once, in ascending order, however many of its packs are working.
    std::set<int> batches;
    for (const auto& [id, batch] : batchOf_) {
        if (isWorkingItem(id)) batches.insert(batch);
    }
    return {batches.begin(), batches.end()};
}

bool ModelDownloads::isWorking() const {
    for (const auto& [id, item] : items_) {
        if (std::holds_alternative<Working>(item)) return true;
    }
    return false;
}

}  // namespace velk
