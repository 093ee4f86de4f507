/*
 * Opens a LibraryStore on a new database file in a temporary directory and lets tests insert roots
 * and samples through the store's own write connection, so a test can start from rows that no
 * store method has touched.
 */
#pragma once

// A library on disk with rows put in by plain SQL, for the store's read and
// write tests.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "SchemaTestSupport.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velk::test {

// One samples row; unset columns keep the schema's defaults.
struct SampleRow {
    std::int64_t id;
    std::int64_t rootID = 1;
    std::string relPath = "";  // "s<id>.wav" when empty
    std::string status = "ok";
    std::int64_t size = 100;
    double mtime = 1000;
};

class ReadStoreFixture {
public:
    ReadStoreFixture() : store(std::make_unique<LibraryStore>(dir / "library.sqlite", Schema::steps(noVolumes()))) {}

    SQLiteDB& db() { return store->writeConnection(); }

    void addRoot(std::int64_t id, const std::string& path, bool transient = false) {
        db().run("INSERT INTO roots(id, path, transient) VALUES(?, ?, ?)", {id, path, transient ? 1 : 0});
    }

    void addSample(const SampleRow& row) {
        std::string relPath = row.relPath;
        if (relPath.empty()) relPath.append("s").append(std::to_string(row.id)).append(".wav");
        // "Drums/k.v1.wav" gives the name "k.v1" and the ext "wav": the last slash and the last
        // dot decide. A file without a dot keeps its whole name and gets an empty ext.
        const auto slash = relPath.rfind('/');
        const std::string file = slash == std::string::npos ? relPath : relPath.substr(slash + 1);
        const auto dot = file.rfind('.');
        db().run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status) VALUES(?,?,?,?,?,?,?,?)",
                 {row.id, row.rootID, relPath, dot == std::string::npos ? file : file.substr(0, dot),
                  dot == std::string::npos ? std::string() : file.substr(dot + 1), row.size, row.mtime, row.status});
    }

    // Must stay declared before store: members are built in this order and destroyed in reverse,
    // so the directory is there when the database opens and the store is gone before it.
    TempDir dir;
    std::unique_ptr<LibraryStore> store;
};

}  // namespace velk::test
