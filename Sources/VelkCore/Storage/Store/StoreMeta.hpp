#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk {

class SQLiteDB;

// The meta table: small named values of the library (states of derived
// labels, the default place, the next sample id).
class StoreMeta {
public:
    explicit StoreMeta(SQLiteDB& db) : db_(db) {}
    StoreMeta(const StoreMeta&) = delete;
    StoreMeta& operator=(const StoreMeta&) = delete;

    // The value under `key`: NULL reads as ""; nothing when there is no row or
    // the read fails.
    std::optional<std::string> meta(std::string_view key) const;
    // Inserts or replaces; throws DBError (readOnly while frozen).
    void setMeta(std::string_view key, std::string_view value);

private:
    SQLiteDB& db_;
};

}  // namespace velk
