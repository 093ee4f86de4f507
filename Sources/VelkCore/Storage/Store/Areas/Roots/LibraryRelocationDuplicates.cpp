// Where the files of duplicate candidates are, so their whole contents can be
// compared.

#include "VelkCore/Storage/Store/Areas/Roots/LibraryRelocation.hpp"

#include <string>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/SQLPlaceholders.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/StoreConnections.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"

namespace velk {

// Works through the ids in chunks, one query for each, and gathers the paths in a single map. The
// caller must look ids up and not expect an entry for each, since ids without a row are absent.
std::unordered_map<std::int64_t, std::filesystem::path> LibraryRelocation::sampleURLs(const std::vector<std::int64_t>& ids) {
    const auto reader = connections_.readDB();
    return readOrEmpty("where the duplicate candidates are", [&] {
        std::unordered_map<std::int64_t, std::filesystem::path> urls;
        urls.reserve(ids.size());
        // No ids means no chunks, so no query runs and the map stays empty.
        for (const auto& chunk : StoreSQL::chunkedIDs(ids)) {
            const std::vector<SQLValue> values(chunk.begin(), chunk.end());
            reader->forEach("SELECT s.id, r.path, s.rel_path FROM samples s JOIN roots r ON r.id = s.root_id "
                            "WHERE s.id IN (" + sqlPlaceholders(chunk.size()) + ")",
                            values, [&](Row& row) {
                                // An id listed twice may come back from two chunks; emplace keeps
                                // the first entry, so the map still holds it once.
                                urls.emplace(row.int_(0), SampleRecord::urlFor(row.text(1), row.text(2)));
                            });
        }
        return urls;
    });
}

}  // namespace velk
