/*
 * Runs a library store against real files in a temporary directory. Tests change files below
 * rootPath, scanFolder turns the tree into ScannedFile records, and the sync helpers hand these to
 * the store together with a volume locator. The outcome is read back from the samples table by
 * relative path. Nothing is synced automatically, so a change on disk reaches the rows only at the
 * next sync call.
 */
#pragma once

// A library with one added folder on a fixed volume, and a small scanner
// over real temporary folders, for the root, sync and joined-file tests.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "SchemaTestSupport.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk::test {

// Every audio-looking file below `root`, sorted by path. The file number is
// the inode, given only when the file lies on the root's own device.
inline std::vector<ScannedFile> scanFolder(const std::filesystem::path& root) {
    struct stat rootInfo {};
    ::stat(root.c_str(), &rootInfo);
    std::vector<ScannedFile> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Directories are walked into but not listed. The extension is not looked at.
        if (!entry.is_regular_file()) continue;
        struct stat info {};
        ::stat(entry.path().c_str(), &info);
        // The path is stored relative to the root with forward slashes. The time is in seconds
        // with a fraction: 5 s and 500000000 ns give 5.5.
        ScannedFile file{entry.path().lexically_relative(root).generic_string(), info.st_size,
                         static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9,
                         std::nullopt};
        if (info.st_dev == rootInfo.st_dev) file.fileID = static_cast<std::int64_t>(info.st_ino);
        files.push_back(std::move(file));
    }
    // Directory iteration has no specified order, so sorting makes scans of the same tree
    // comparable.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.relPath < b.relPath; });
    return files;
}

// Only a view: the text must outlive the returned span.
inline std::span<const std::uint8_t> asSpan(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A samples row as the tests compare it; `fingerprint` is empty when the column is NULL.
struct StoredRow {
    std::int64_t id;
    std::string status;
    std::optional<std::string> fingerprint;
    std::string name;
    std::string ext;
    bool operator==(const StoredRow&) const = default;
};

class StoreFixture : public ::testing::Test {
protected:
    // The initialisers build on each other in the order the members are declared: dir, volume,
    // rootPath, then the locator that reports `volume` as mounted.
    StoreFixture()
        : volume(dir / "vol"), rootPath(volume / "Samples"),
          locator(VolumeLocator::fromVolumes({MountedVolume{volume.native(), "/", "UUID-A"}})),
          noVolume(VolumeLocator::fromVolumes({})) {
        std::filesystem::create_directories(rootPath);
        // The database lies beside the volume folder, outside rootPath, so scanFolder does not
        // pick it up.
        store = std::make_unique<LibraryStore>(dir / "library.sqlite", Schema::steps(noVolumes()));
        rootID = store->rootFolders().addRoot(rootPath.native(), false, locator).id;
    }

    SQLiteDB& db() { return store->writeConnection(); }
    void write(const std::string& rel, const std::string& bytes) { writeFile(rootPath / rel, bytes); }
    // The target's parent is created first, since a rename into a missing directory fails. Within
    // one file system the inode stays the same, so the next scan reports the moved file with an
    // unchanged fileID.
    void rename(const std::string& from, const std::string& to) {
        std::filesystem::create_directories((rootPath / to).parent_path());
        std::filesystem::rename(rootPath / from, rootPath / to);
    }

    // Without an argument the fixture's locator is used; passing &noVolume syncs as if no volume
    // were mounted.
    SyncResult sync(const VolumeLocator* with = nullptr) {
        return store->folderSync().sync(rootID, scanFolder(rootPath), [] { return false; }, with ? *with : locator);
    }
    // Every new file fingerprinted, so rows carry fingerprints.
    SyncResult syncFingerprinting(const VolumeLocator* with = nullptr) {
        // The callback receives a path relative to the root and must join it to rootPath before
        // reading the file.
        return store->folderSync().sync(rootID, scanFolder(rootPath), [] { return false; }, with ? *with : locator,
                           [&](const std::string& rel) { return FileFingerprint::compute((rootPath / rel).native()); });
    }

    std::map<std::string, StoredRow> rows() {
        std::map<std::string, StoredRow> out;
        db().forEach("SELECT rel_path, id, status, fingerprint, name, ext FROM samples WHERE root_id = ?", {rootID},
                     [&](Row& row) {
                         // Starts without a fingerprint and fills it in only if the column is not
                         // NULL, so NULL and empty text stay distinct.
                         StoredRow r{row.int_(1), row.text(2), std::nullopt, row.text(4), row.text(5)};
                         if (!row.isNull(3)) r.fingerprint = row.text(3);
                         out.emplace(row.text(0), r);
                     });
        return out;
    }
    // Throws std::out_of_range if the path has no row, which fails the test at once instead of
    // returning a made-up ID.
    std::int64_t idOf(const std::string& rel) { return rows().at(rel).id; }
    std::string statusOf(const std::string& rel) { return rows().at(rel).status; }

    // Indexed with an embedding of model "m1".
    void markIndexed(std::int64_t id) {
        db().run("UPDATE samples SET status = 'ok', model_version = 'm1', embedding = ? WHERE id = ?",
                 {SQLValue::Blob{0, 60, 0, 60}, id});
    }
    void setStatus(std::int64_t id, const std::string& status) {
        db().run("UPDATE samples SET status = ? WHERE id = ?", {status, id});
    }

    // Declared first, so it exists before the paths derived from it and is destroyed after the
    // store, whose database file lies inside it.
    TempDir dir;
    std::filesystem::path volume;
    std::filesystem::path rootPath;
    VolumeLocator locator;
    VolumeLocator noVolume;
    std::unique_ptr<LibraryStore> store;
    std::int64_t rootID = 0;
};

}  // namespace velk::test
