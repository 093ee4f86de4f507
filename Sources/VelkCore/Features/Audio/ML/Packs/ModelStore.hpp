#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace velk {

// Where a pack is: downloaded into the models folder (with the recorded
// version, if any), shipped in the resource folder, or missing.
struct ModelPackDownloaded {
    std::optional<std::string> version;
    bool operator==(const ModelPackDownloaded&) const = default;
};
struct ModelPackBundled {
    bool operator==(const ModelPackBundled&) const = default;
};
struct ModelPackMissing {
    bool operator==(const ModelPackMissing&) const = default;
};
using ModelPackState = std::variant<ModelPackDownloaded, ModelPackBundled, ModelPackMissing>;

bool isInstalled(const ModelPackState& state);
// "downloaded", "bundled" or "missing".
std::string_view toString(const ModelPackState& state);

struct BundledPacksResult {
    std::vector<std::string> kept;
    std::vector<std::string> failed;
    bool operator==(const BundledPacksResult&) const = default;
};

class ModelRemovalError : public Error {
public:
    enum class Case { filesRemain };
    static ModelRemovalError filesRemain(std::vector<std::string> names);
    Case errorCase() const { return Case::filesRemain; }
    const std::vector<std::string>& names() const { return names_; }
    bool operator==(const ModelRemovalError& other) const { return names_ == other.names_; }

private:
    explicit ModelRemovalError(std::vector<std::string> names);
    std::vector<std::string> names_;
};

// One install in progress as its journal file holds it.
struct ModelInstallJournal {
    std::string packID;
    std::string version;
    std::string staging;  // a plain name inside the models folder
    std::string aside;    // likewise
    std::vector<std::string> arrived;
    std::vector<std::string> pending;
    std::vector<std::string> asideFiles;

    std::string encoded() const;
    // Nothing unless every key is there with its type and every name is a
    // plain name, since recovery joins them to the models folder and deletes.
    static std::optional<ModelInstallJournal> decoded(std::string_view bytes);

    bool operator==(const ModelInstallJournal&) const = default;
};

// Which packs are on this computer and where, and the record of installed
// versions. Holds only two folders; every operation reads the disk afresh.
struct ModelStore {
    std::filesystem::path folder;                  // the models folder
    std::optional<std::filesystem::path> bundled;  // the resource folder

    static constexpr std::string_view recordName = "installed-models.json";

    // Over ModelLocator::modelsDirectory() and the resource folder; throws
    // FolderError when the models folder cannot be made.
    static ModelStore standard();

    std::filesystem::path modelsFolder() const { return folder; }
    std::filesystem::path downloadsDirectory() const { return folder / "Downloads"; }

    ModelPackState state(const ModelPack& pack) const;
    bool isInstalled(const ModelPack& pack) const { return velk::isInstalled(state(pack)); }

    // The record, read under the record lock; a corrupt one is set aside.
    std::map<std::string, std::string> installedVersions() const;
    // Sets or (with no version) removes a pack's entry. Callers hold recordLock().
    void record(const std::string& packID, const std::optional<std::string>& version) const;
    // One lock for the whole process around every use of the record file.
    static std::mutex& recordLock();
    // "installed-models.corrupt-<UTC time, ':' as '-'>.json".
    static std::string corruptRecordName(double secondsSince1970);

    // The build's versions of the shipped packs.
    static std::map<std::string, std::string> bundledVersions();
    // The same from a setting's text: one version for every pack, or a JSON
    // object of pack id to version; anything else gives nothing.
    static std::map<std::string, std::string> bundledVersions(std::string_view setting);
    // Copies shipped packs into the models folder (never over a different
    // file) and records `versions` for them. Never throws.
    BundledPacksResult keepBundledPacks(const std::map<std::string, std::string>& versions) const;

    // Bytes of the pack's files in the models folder (compile caches
    // included); the resource folder never counts.
    std::int64_t diskUse(const ModelPack& pack) const;
    std::int64_t totalDiskUse() const;

    // Deletes the pack's files from the models folder, then its record entry.
    // Throws ModelRemovalError (record kept) or the record write's error.
    // `calls.step("remove <name>")` runs before each deletion.
    void remove(const ModelPack& pack, FileSystemCalls& calls = FileSystemCalls::live()) const;

    // ".install-<id>.json" in the models folder.
    std::filesystem::path journalURL(std::string_view packID) const;
    // Finishes or undoes every install a journal says was interrupted.
    // Never throws.
    void recoverInterruptedInstall(FileSystemCalls& calls = FileSystemCalls::live()) const;

    // Whether anything has this name, a link included (links are not followed).
    static bool hasItem(const std::filesystem::path& path);

    bool operator==(const ModelStore&) const = default;

private:
    void recover(const ModelInstallJournal& journal, const std::filesystem::path& journalURL,
                 FileSystemCalls& calls) const;
};

}  // namespace velk
