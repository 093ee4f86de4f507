// The meta table's named values.

#include "VelkCore/Storage/Store/StoreMeta.hpp"

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"

namespace velk {

std::optional<std::string> StoreMeta::meta(std::string_view key) const {
    return readOrEmpty("the meta value", [&]() -> std::optional<std::string> {
        // A NULL value still yields a row, so the empty list stands for a missing key only.
        auto values = db_.query("SELECT value FROM meta WHERE key = ?", {key}, [](Row& row) { return row.text(0); });
        if (values.empty()) return std::nullopt;
        return std::move(values.front());
    });
}

void StoreMeta::setMeta(std::string_view key, std::string_view value) {
    // One statement covers both cases, so no read has to come first. The conflict clause relies on
    // `key` being unique in the table.
    db_.run("INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
            {key, value});
}

}  // namespace velk
