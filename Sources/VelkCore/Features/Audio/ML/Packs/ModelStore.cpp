// Which packs are where, the record of installed versions, disk use and removal.

#include "VelkCore/Features/Audio/ML/Packs/ModelStore.hpp"

#include <chrono>
#include <nlohmann/json.hpp>
#include <system_error>

#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/FileTreeSize.hpp"
#include "VelkCore/Support/Files/ResourceFolder.hpp"
#include "VelkCore/Support/Text/InternetDate.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// A file may be stored under more than one name; any one of them counts.
bool presentIn(const fs::path& folder, const std::string& file) {
    for (const auto& candidate : modelFileCandidates(file)) {
        if (ModelStore::hasItem(folder / candidate)) return true;
    }
    return false;
}

double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The record as it is on disk; the caller holds the record lock.
std::map<std::string, std::string> readRecord(const fs::path& folder) {
    const fs::path file = folder / ModelStore::recordName;
    const auto bytes = FileBytes::read(file);
    // No readable record means no known versions, which is not an error.
    if (!bytes) return {};
    const auto root = nlohmann::json::parse(*bytes, nullptr, false);
    if (!root.is_discarded() && root.is_object()) {
        std::map<std::string, std::string> record;
        bool corrupt = false;
        for (const auto& [key, value] : root.items()) {
            // One value that is not a string condemns the whole record; the entries read so far
            // are dropped with it.
            if (!value.is_string()) {
                corrupt = true;
                break;
            }
            record[key] = value.get<std::string>();
        }
        if (!corrupt) return record;
    }
    try {
        // Moves the damaged file out of the way so that the next write does not destroy it, and
        // does not replace one set aside before. Reading can therefore change the folder, which is
        // why plain readers need the lock too.
        AtomicFileReplace::moveNoReplace(file, folder / ModelStore::corruptRecordName(now()));
    } catch (const std::exception& error) {
        // The record reads as empty either way.
        Log::goingPast(Log::models(), "A damaged model record could not be set aside", error);
    }
    return {};
}

}  // namespace

// Looks at the link itself, so a symbolic link whose target is gone still counts as present and
// can be removed.
bool ModelStore::hasItem(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Bundled packs count as installed, and so do downloaded ones without a recorded version.
bool isInstalled(const ModelPackState& state) { return !std::holds_alternative<ModelPackMissing>(state); }

std::string_view toString(const ModelPackState& state) {
    if (std::holds_alternative<ModelPackDownloaded>(state)) return "downloaded";
    if (std::holds_alternative<ModelPackBundled>(state)) return "bundled";
    return "missing";
}

ModelRemovalError::ModelRemovalError(std::vector<std::string> names)
    : Error("The model could not be removed completely. These files remain: " + localizedList(names) + "."),
      names_(std::move(names)) {}

ModelRemovalError ModelRemovalError::filesRemain(std::vector<std::string> names) {
    return ModelRemovalError(std::move(names));
}

ModelStore ModelStore::standard() { return ModelStore{ModelLocator::modelsDirectory(), ResourceFolder::location()}; }

// One lock for all stores in the process. It is never deleted, so code still running at exit can
// use it.
std::mutex& ModelStore::recordLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}

std::string ModelStore::corruptRecordName(double secondsSince1970) {
    std::string stamp = internetDateTime(secondsSince1970);
    // Colons are not allowed in file names on some file systems: a time of 10:20:30 becomes
    // 10-20-30.
    for (char& c : stamp) {
        if (c == ':') c = '-';
    }
    return "installed-models.corrupt-" + stamp + ".json";
}

// Files decide the state; the record only adds the version. A pack with one file bundled and the
// other in `folder` is downloaded, not bundled, and one file found in neither place makes it
// missing.
ModelPackState ModelStore::state(const ModelPack& pack) const {
    if (pack.files.empty()) return ModelPackBundled{};
    bool allBundled = bundled.has_value();
    for (const auto& file : pack.files) {
        if (!allBundled) break;
        allBundled = presentIn(*bundled, file);
    }
    if (allBundled) return ModelPackBundled{};
    for (const auto& file : pack.files) {
        if (!(bundled && presentIn(*bundled, file)) && !presentIn(folder, file)) return ModelPackMissing{};
    }
    // Taken only after the file tests, so the lock covers just the reading of the record.
    std::lock_guard guard(recordLock());
    const auto record = readRecord(folder);
    const auto found = record.find(pack.id);
    // Files without a record entry still count as downloaded, with no version.
    return ModelPackDownloaded{found == record.end() ? std::nullopt : std::optional(found->second)};
}

std::map<std::string, std::string> ModelStore::installedVersions() const {
    std::lock_guard guard(recordLock());
    return readRecord(folder);
}

// The caller must hold recordLock, from the read to the write, or two changes at once could lose
// one. It is not taken here because remove already holds it, and locking a std::mutex twice on one
// thread is undefined. No version means the entry is erased.
void ModelStore::record(const std::string& packID, const std::optional<std::string>& version) const {
    auto record = readRecord(folder);
    if (version) {
        record[packID] = *version;
    } else {
        record.erase(packID);
    }
    fs::create_directories(folder);
    FileBytes::writeAtomically(folder / recordName, nlohmann::json(record).dump());
}

std::int64_t ModelStore::diskUse(const ModelPack& pack) const {
    // The listening model's packages share one weights file by hard links:
    // it takes its bytes once.
    FileTreeSize::LinkedFiles seen;
    std::int64_t total = 0;
    for (const auto& file : pack.files) {
        // Counts every stored form of the file in `folder`; bundled copies are not included.
        for (const auto& candidate : modelFileCandidates(file)) total += FileTreeSize::of(folder / candidate, &seen);
        if (auto cache = modelCompileCache(file)) total += FileTreeSize::of(folder / *cache, &seen);
    }
    return total;
}

std::int64_t ModelStore::totalDiskUse() const {
    // Starts its own set of seen links, so the packs' separate figures can add up to more than
    // this total when packs share a file.
    FileTreeSize::LinkedFiles seen;
    return FileTreeSize::of(folder, &seen);
}

// Tries every name even after a failure, so the error lists all that is left. Names already gone
// are skipped, which lets a removal that failed halfway be run again.
void ModelStore::remove(const ModelPack& pack, FileSystemCalls& calls) const {
    std::vector<std::string> remaining;
    auto removeName = [&](const std::string& name) {
        const fs::path item = folder / name;
        if (!ModelStore::hasItem(item)) return;
        std::error_code ec;
        try {
            calls.step("remove " + name);
            fs::remove_all(item, ec);
        } catch (const std::exception& error) {
            // Counted as remaining below, and removed on a later start.
            Log::goingPast(Log::models(), "An old model could not be removed", error);
            // Marks the name as failed, since the exception may have come before remove_all could
            // set ec.
            ec = std::make_error_code(std::errc::io_error);
        }
        // Looks again at the disk rather than trusting the error code alone.
        if (ec || ModelStore::hasItem(item)) remaining.push_back(name);
    };
    for (const auto& file : pack.files) {
        for (const auto& candidate : modelFileCandidates(file)) removeName(candidate);
        if (auto cache = modelCompileCache(file)) removeName(*cache);
    }
    // Thrown before the record is touched, so the version stays recorded while files remain.
    if (!remaining.empty()) throw ModelRemovalError::filesRemain(std::move(remaining));
    std::lock_guard guard(recordLock());
    record(pack.id, std::nullopt);
}

// Each pack has its own file: the id "a" gives ".install-a.json", hidden in listings by its
// leading dot.
fs::path ModelStore::journalURL(std::string_view packID) const {
    return folder / (".install-" + std::string(packID) + ".json");
}

}  // namespace velk
