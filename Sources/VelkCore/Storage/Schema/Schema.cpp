/*
 * Builds the list of numbered schema steps and applies the ones a database still lacks. Most steps
 * only execute fixed SQL; the rest call a dedicated function. The runner compares step numbers
 * with the version stored in the database, so changing a step has no effect on a database already
 * past it.
 */
#include "VelkCore/Storage/Schema/Schema.hpp"

#include <string>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/SchemaSQL.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk {

namespace {

template <std::size_t N>
void execEach(SQLiteDB& db, const char* const (&statements)[N]) {
    for (const char* sql : statements) db.exec(sql);
}

Schema::Step plain(int version, const char* sql) {
    return {version, [sql](SQLiteDB& db) { db.exec(sql); }};
}

// The closure keeps a reference to the array, not a copy, so the array must outlive the step.
template <std::size_t N>
Schema::Step plainList(int version, const char* const (&statements)[N]) {
    return {version, [&statements](SQLiteDB& db) { execEach(db, statements); }};
}

}  // namespace

std::vector<Schema::Step> Schema::steps(const VolumeLocator& locator) {
    using namespace SchemaSQL;
    return {
        plain(1, step1),
        plainList(2, step2),
        plain(3, step3),
        plain(4, step4),
        plain(5, step5),
        plain(6, step6),
        plainList(7, step7),
        plain(8, step8),
        plainList(9, step9),
        plain(10, step10),
        plain(11, step11),
        plain(12, step12),
        plainList(13, step13),
        plain(14, step14),
        plain(15, step15),
        plainList(16, step16),
        plainList(17, step17),
        plain(18, step18),
        plain(19, step19),
        plain(20, step20),
        {21, [](SQLiteDB& db) { v21(db); }},
        // The locator is copied: the list may outlive the caller's.
        {22, [locator](SQLiteDB& db) { v22(db, locator); }},
        plain(23, step23),
        {24, [](SQLiteDB& db) { v24(db); }},
        plain(25, step25),
        plain(26, step26),
        {27, [](SQLiteDB& db) { v27(db); }},
        {28, [](SQLiteDB& db) { v28(db); }},
        {29, [](SQLiteDB& db) { v29(db); }},
    };
}

const std::vector<Schema::Step>& Schema::steps() {
    // Built once, on the first call; later calls share the same list.
    static const std::vector<Step> list = steps(VolumeLocator::live());
    return list;
}

void Schema::migrate(SQLiteDB& db, const std::vector<Step>& steps) {
    std::int64_t stored = db.scalarInt("PRAGMA user_version").value_or(0);
    std::vector<const Step*> pending;
    for (const Step& step : steps) {
        // With 27 stored, steps 28 and 29 are picked.
        if (step.version > stored) pending.push_back(&step);
    }
    if (pending.empty()) return;
    db.transaction([&] {
        for (const Step* step : pending) step->run(db);
        db.exec("PRAGMA user_version = " + std::to_string(pending.back()->version));
    });
}

std::vector<Schema::Object> Schema::objects(SQLiteDB& db) {
    // substr compares the underscore literally, where LIKE would treat it as a wildcard.
    return db.query(
        "SELECT type, name, tbl_name, sql FROM sqlite_schema "
        "WHERE type IN ('table', 'index', 'trigger') AND substr(name, 1, 7) != 'sqlite_'",
        {}, [](Row& row) { return Object{row.text(0), row.text(1), row.text(2), row.text(3)}; });
}

}  // namespace velk
