/*
 * Counts the samples with status 'ok' and an embedding of the given model version whose root is
 * not transient; a query that yields no value counts as zero.
 */
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"

namespace velk {

std::int64_t LibraryEmbeddings::embeddedCount(std::string_view modelVersion) {
    return readOrEmpty("the embedded count", [&]() -> std::int64_t {
        return db_.scalarInt("SELECT COUNT(*) FROM samples WHERE status = 'ok' AND model_version = ? AND embedding IS "
                              "NOT NULL AND root_id IN (SELECT id FROM roots WHERE transient = 0)",
                              {modelVersion})
            .value_or(0);
    });
}

}  // namespace velk
