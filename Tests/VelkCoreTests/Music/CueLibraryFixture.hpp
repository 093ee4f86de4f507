/*
 * Builds a throwaway library for a test: two folders on disk, one registered as an ordinary root
 * and one as a drive, and a database beside them. addSample puts a file into one of the folders
 * and inserts its row with plain SQL, so a test can go straight to cue edits; generation and
 * cueCount then read the cue tables directly to check what those edits left.
 */
#pragma once

// A library with an ordinary added folder and a sampler drive, holding files
// the tests write, for the cue store, editor and file sync tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/SampleNames.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk::test {

class CueLibraryFixture : public ::testing::Test {
protected:
    CueLibraryFixture()
        : noVolumes(VolumeLocator::fromVolumes({})),
          store(std::make_unique<LibraryStore>(dir / "library.sqlite", Schema::steps(noVolumes))) {
        std::filesystem::create_directories(dir / "files");
        std::filesystem::create_directories(dir / "drive");
        rootID = store->rootFolders().addRoot((dir / "files").native(), false, noVolumes).id;
        driveID = store->rootFolders().addRoot((dir / "drive").native(), true, noVolumes).id;
    }

    SQLiteDB& db() { return store->writeConnection(); }

    static std::string wav(int frames = 16) {
        std::vector<std::int16_t> samples;
        for (int i = 0; i < frames; ++i) samples.push_back(std::int16_t(i * 7));
        return RiffBuilder().fmt(WavFormat::pcm(16, 1, 44100)).data(RiffBuilder::pcm16(samples)).bytes();
    }

    // Writes the file (when given bytes) and adds an indexed row for it.
    std::int64_t addSample(const std::string& name, const std::optional<std::string>& bytes = wav(),
                           bool onDrive = false) {
        const auto folder = dir / (onDrive ? "drive" : "files");
        if (bytes) writeFile(folder / name, *bytes);
        const auto ext = SampleNames::ext(name);
        // The mtime starts at 0, so a test can tell that a later write stored a real one. A sample
        // added without bytes gets a row of size 0 and no file.
        db().run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, status) VALUES(?, ?, ?, ?, ?, 0, 'ok')",
                 {onDrive ? driveID : rootID, name, name, ext, std::int64_t(bytes ? bytes->size() : 0)});
        return db().lastInsertRowID();
    }
    std::filesystem::path fileOf(const std::string& name) const { return dir / "files" / name; }

    std::optional<std::int64_t> generation(std::int64_t sampleID) {
        return db().scalarInt("SELECT generation FROM cue_outbox WHERE sample_id = ?", {sampleID});
    }
    std::int64_t cueCount() { return db().scalarInt("SELECT COUNT(*) FROM cue_points").value_or(-1); }

    // Members are built in this order: the store's path needs dir and its schema steps need
    // noVolumes. They go in reverse, so the store is destroyed before dir.
    TempDir dir;
    VolumeLocator noVolumes;
    std::unique_ptr<LibraryStore> store;
    std::int64_t rootID = 0;
    std::int64_t driveID = 0;
};

}  // namespace velk::test
