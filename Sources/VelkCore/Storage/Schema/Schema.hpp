#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

class SQLiteDB;
struct VolumeLocator;

// The library's schema: an ordered list of migration steps, the last applied
// one kept as SQLite's user version, and the runner that brings a file up to
// date in one transaction.
struct Schema {
    // One table, index or trigger as SQLite keeps it.
    struct Object {
        std::string type;  // "table", "index" or "trigger"
        std::string name;
        std::string table;
        std::string sql;
        bool operator==(const Object&) const = default;
    };

    struct Step {
        int version;
        std::function<void(SQLiteDB&)> run;
    };

    // The newest step's number.
    static constexpr int latestVersion = 29;

    // The program's steps, 1 to 29; step 22 asks the live volume locator.
    static const std::vector<Step>& steps();
    // The same steps with step 22 asking `locator` (a fixed mount table in tests).
    static std::vector<Step> steps(const VolumeLocator& locator);

    // Runs every step above the stored version, then sets the version, all in
    // one transaction; a failing step leaves the file as it was and its error
    // goes on. A file newer than every step is left alone.
    static void migrate(SQLiteDB& db, const std::vector<Step>& steps);

    // The database's own tables, indexes and triggers in SQLite's order,
    // without SQLite's internal objects and automatic indexes.
    static std::vector<Object> objects(SQLiteDB& db);

    // --- helpers of the data-moving steps --------------------------------
    // Column names in table order; a missing table gives an empty list.
    static std::vector<std::string> columns(std::string_view table, SQLiteDB& db);
    static std::vector<std::string> v24Columns(std::string_view table, SQLiteDB& db);
    // Drops the column when the table has it.
    static void dropColumn(std::string_view column, std::string_view table, SQLiteDB& db);

    static void v21(SQLiteDB& db);
    static void v22(SQLiteDB& db, const VolumeLocator& locator);
    static void v24(SQLiteDB& db);
    static void v27(SQLiteDB& db);
    static void v28(SQLiteDB& db);
    static void v29(SQLiteDB& db);
    static void forgetRowsOfMissingSamples(SQLiteDB& db);
    static void rebuildSampleTags(SQLiteDB& db);
    static void backfillRootIdentities(SQLiteDB& db, const VolumeLocator& locator);
};

}  // namespace velk
