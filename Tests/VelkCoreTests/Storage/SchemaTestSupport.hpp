#pragma once

// Helpers shared by the schema, migration and store-opening tests.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk::test {

// A locator that knows no volume, so step 22 leaves every root alone.
inline const VolumeLocator& noVolumes() {
    static const VolumeLocator locator = VolumeLocator::fromVolumes({});
    return locator;
}

// The program's steps up to and including `version`.
inline std::vector<Schema::Step> stepsUpTo(int version, const VolumeLocator& locator = noVolumes()) {
    std::vector<Schema::Step> steps;
    for (auto& step : Schema::steps(locator)) {
        if (step.version <= version) steps.push_back(step);
    }
    return steps;
}

// A library file left at `version`, as an older program would have left it.
inline std::unique_ptr<SQLiteDB> libraryAt(const std::filesystem::path& path, int version) {
    auto db = std::make_unique<SQLiteDB>(path);
    Schema::migrate(*db, stepsUpTo(version));
    return db;
}

inline std::int64_t userVersion(SQLiteDB& db) { return db.scalarInt("PRAGMA user_version").value_or(-1); }

// The message of the SQL error `body` throws ("" and a test failure when none).
inline std::string sqlErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const DBError& error) {
        return error.message();
    }
    ADD_FAILURE() << "no DBError thrown";
    return "";
}

// The schema and every row, as text, to show that nothing changed.
inline std::string contentsOf(SQLiteDB& db) {
    std::string out = "version " + std::to_string(userVersion(db)) + "\n";
    for (const auto& object : Schema::objects(db)) {
        out += object.sql + "\n";
        if (object.type != "table") continue;
        db.forEach("SELECT * FROM \"" + object.name + "\"", [&](Row& row) {
            int n = sqlite3_column_count(row.stmt);
            for (int i = 0; i < n; ++i) out += (row.isNull(i) ? std::string("NULL") : row.text(i)) + "|";
            out += "\n";
        });
    }
    return out;
}

}  // namespace velk::test
