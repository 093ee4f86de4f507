#pragma once

// A library in a temporary folder whose rows are written directly, for the
// relocation and duplicate tests: the rows describe folders that may be gone,
// and the files on disk are wherever a test puts them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/SampleNames.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk::test {

class LibraryFixture : public ::testing::Test {
protected:
    LibraryFixture()
        : base(std::filesystem::canonical(dir.path())), noVolumes(VolumeLocator::fromVolumes({})),
          store(std::make_unique<LibraryStore>(dir / "library.sqlite", Schema::steps(noVolumes))) {}

    SQLiteDB& db() { return store->writeConnection(); }
    // A path below the test folder, links resolved as the relocation resolves them.
    std::string path(const std::string& relative) const { return (base / relative).native(); }

    std::int64_t addRoot(const std::string& relative) { return store->rootFolders().addRoot(path(relative), false, noVolumes).id; }

    // The fingerprint the file would have with these bytes.
    static std::string fingerprintOf(const std::string& bytes) {
        return FileFingerprint::compute(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }

    // An indexed sample row with the content's fingerprint; returns its id.
    std::int64_t addSample(std::int64_t rootID, const std::string& relPath, const std::string& bytes) {
        db().run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, fingerprint, status) "
                 "VALUES(?, ?, ?, ?, ?, 0, ?, 'ok')",
                 {rootID, relPath, SampleNames::baseName(relPath), SampleNames::ext(relPath),
                  static_cast<std::int64_t>(bytes.size()), fingerprintOf(bytes)});
        return db().lastInsertRowID();
    }

    // Writes the file below the test folder.
    void put(const std::string& relative, const std::string& bytes) { writeFile(base / relative, bytes); }
    void makeFolder(const std::string& relative) { std::filesystem::create_directories(base / relative); }

    TempDir dir;
    std::filesystem::path base;
    VolumeLocator noVolumes;
    std::unique_ptr<LibraryStore> store;
};

}  // namespace velk::test
