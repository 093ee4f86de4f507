// Keeping the packs shipped with the program before an update replaces it.

#include <nlohmann/json.hpp>
#include <system_error>

#include "VelkCore/Features/Audio/ML/Packs/ModelFingerprint.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelStore.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Files/FileTreeSize.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

#ifndef VELK_MODELS_VERSION
#error "VELK_MODELS_VERSION is set by the build"
#endif

namespace velk {

namespace fs = std::filesystem;

namespace {

// Above this size equal sizes stand in for reading both files whole.
constexpr std::int64_t wholeReadLimit = 1 << 20;

std::optional<std::string> digest(const fs::path& file) {
    try {
        return FileHash::sha256(file);
    } catch (const std::exception& error) {
        // Without a digest the files are compared by other means.
        Log::goingPast(Log::models(), "A bundled model file could not be hashed", error);
        return std::nullopt;
    }
}

// Whether `target` already holds what `source` holds. Folders and large
// files are not read whole; their equal sizes count only when the model
// fingerprints agree too, since another version of a model has the same size.
bool sameItem(const fs::path& target, const fs::path& source) {
    const std::int64_t size = FileTreeSize::of(target);
    if (size != FileTreeSize::of(source)) return false;
    std::error_code ec;
    const bool folder = fs::is_directory(fs::symlink_status(target, ec));
    if (folder || size > wholeReadLimit) return ModelFingerprint::of(target) == ModelFingerprint::of(source);
    return digest(target) == digest(source);
}

// Copies one pack file from the resource folder unless an equal one is there.
void keepFile(const fs::path& resources, const fs::path& models, const std::string& file) {
    for (const auto& candidate : modelFileCandidates(file)) {
        const fs::path source = resources / candidate;
        if (!ModelStore::hasItem(source)) continue;
        const fs::path target = models / candidate;
        if (ModelStore::hasItem(target)) {
            if (sameItem(target, source)) return;
            throw std::runtime_error("a different " + candidate + " is in the models folder");
        }
        const fs::path copy = models / (".keeping-" + randomUUIDString());
        try {
            fs::copy(source, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            AtomicFileReplace::moveNoReplace(copy, target);
        } catch (...) {
            std::error_code ignored;
            fs::remove_all(copy, ignored);
            throw;
        }
        return;
    }
    throw std::runtime_error(file + " is not in the resource folder");
}

}  // namespace

std::map<std::string, std::string> ModelStore::bundledVersions() { return bundledVersions(VELK_MODELS_VERSION); }

std::map<std::string, std::string> ModelStore::bundledVersions(std::string_view setting) {
    std::map<std::string, std::string> versions;
    if (setting.empty()) return versions;
    if (setting.front() != '{') {
        for (const auto& pack : ModelCatalog::packs()) versions[pack.id] = std::string(setting);
        return versions;
    }
    const auto root = nlohmann::json::parse(setting, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return {};
    for (const auto& [key, value] : root.items()) {
        if (!value.is_string()) return {};
        versions[key] = value.get<std::string>();
    }
    return versions;
}

BundledPacksResult ModelStore::keepBundledPacks(const std::map<std::string, std::string>& versions) const {
    BundledPacksResult result;
    if (!bundled) return result;
    for (const auto& pack : ModelCatalog::packs()) {
        if (!std::holds_alternative<ModelPackBundled>(state(pack))) continue;
        try {
            fs::create_directories(folder);
            for (const auto& file : pack.files) keepFile(*bundled, folder, file);
            std::lock_guard guard(recordLock());
            const auto version = versions.find(pack.id);
            record(pack.id, version == versions.end() ? std::nullopt : std::optional(version->second));
            result.kept.push_back(pack.id);
        } catch (const std::exception&) {
            result.failed.push_back(pack.id);
            Log::models().error("Could not keep " + pack.id + " from the app before the update");
        }
    }
    return result;
}

}  // namespace velk
