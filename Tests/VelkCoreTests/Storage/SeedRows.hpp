#pragma once

// Rows put straight into a library for the tag, removal and backup tests:
// bulk samples, and one row in any sample-owned table with every required
// column filled.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velk::test {

// `count` pending samples of the root, ids first, first+1, ...
inline void insertSamples(SQLiteDB& db, std::int64_t rootID, std::int64_t first, std::int64_t count) {
    db.transaction([&] {
        db.withPrepared("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime) VALUES(?, ?, ?, ?, 'wav', 1000, 0)",
                        [&](PreparedStatement& statement) {
                            for (std::int64_t id = first; id < first + count; ++id) {
                                std::string name = "s";
                                name += std::to_string(id);
                                std::string file = name;
                                file += ".wav";
                                statement.bindInt(1, id);
                                statement.bindInt(2, rootID);
                                statement.bindText(3, file);
                                statement.bindText(4, name);
                                statement.stepAndReset();
                            }
                        });
    });
}

inline std::int64_t rootWithoutVolume(LibraryStore& store, const std::string& path) {
    store.writeConnection().run("INSERT INTO roots(path) VALUES(?)", {path});
    return store.writeConnection().lastInsertRowID();
}

// One row of `table`; `values` name some columns, every other column that
// needs a value gets a distinct one of its declared type. Foreign keys are
// not checked while it is written.
inline void insertRow(SQLiteDB& db, const std::string& table, std::map<std::string, SQLValue> values = {}) {
    static std::int64_t counter = 1000;
    struct Column {
        std::string name, type;
        bool required;
    };
    // A lone INTEGER primary key is the rowid and numbers itself.
    const bool compositeKey = db.scalarInt("SELECT COUNT(*) FROM pragma_table_info(?) WHERE pk > 0", {table}) > 1;
    auto columns = db.query("SELECT name, upper(type), \"notnull\", dflt_value IS NULL, pk FROM pragma_table_info(?)",
                            {table}, [&](Row& row) {
                                bool rowidKey = !compositeKey && row.int_(4) == 1 && row.text(1) == "INTEGER";
                                bool required = (row.int_(2) != 0 || row.int_(4) > 0) && row.int_(3) != 0 && !rowidKey;
                                return Column{row.text(0), row.text(1), required};
                            });
    for (const auto& column : columns) {
        if (values.contains(column.name) || !column.required) continue;
        ++counter;
        if (column.type.find("INT") != std::string::npos) values[column.name] = counter;
        else if (column.type.find("REAL") != std::string::npos) values[column.name] = 0.5;
        else if (column.type.find("BLOB") != std::string::npos) values[column.name] = SQLValue::Blob{0, 60};
        else values[column.name] = std::string("v").append(std::to_string(counter));
    }
    std::string names, marks;
    std::vector<SQLValue> bound;
    for (auto& [name, value] : values) {
        names += (names.empty() ? "\"" : ", \"") + name + "\"";
        marks += marks.empty() ? "?" : ", ?";
        bound.push_back(value);
    }
    db.exec("PRAGMA foreign_keys = OFF");
    db.run("INSERT INTO \"" + table + "\"(" + names + ") VALUES(" + marks + ")", bound);
    db.exec("PRAGMA foreign_keys = ON");
}

inline std::int64_t countOf(SQLiteDB& db, const std::string& sql, const std::vector<SQLValue>& values = {}) {
    return db.scalarInt(sql, values).value_or(-1);
}

}  // namespace velk::test
