// Which referenced sample ids still have a row.

#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"

#include <algorithm>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/SQLPlaceholders.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoinedFiles.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/StoreConnections.hpp"

namespace velk {

SampleIDSet LibrarySamples::existingSampleIDs(const std::vector<std::int64_t>& ids) {
    // Each id binds once however often it was given.
    std::vector<std::int64_t> unique;
    unique.reserve(ids.size());
    {
        // Lives in its own block so that its memory is released before the queries run.
        SampleIDSet seen;
        for (std::int64_t id : ids) {
            // insert reports true only for the first sight of an id, so 5, 2, 5 becomes 5, 2.
            if (seen.insert(id).second) unique.push_back(id);
        }
    }
    SampleIDSet found;
    // SQLite limits the bound values of one statement, so the ids go out in pieces: 2,000 distinct
    // ids make queries of 900, 900 and 200. With no ids the loop never runs, so an empty IN list
    // is never built.
    constexpr std::size_t chunk = 900;
    for (std::size_t start = 0; start < unique.size(); start += chunk) {
        const std::size_t count = std::min(chunk, unique.size() - start);
        std::vector<SQLValue> values(unique.begin() + static_cast<std::ptrdiff_t>(start),
                                     unique.begin() + static_cast<std::ptrdiff_t>(start + count));
        // A failed piece throws out of the method, which drops what earlier pieces had found.
        db_.forEach("SELECT id FROM samples WHERE id IN (" + sqlPlaceholders(count) + ")", values,
                     [&](Row& row) { found.insert(row.int_(0)); });
    }
    return found;
}

}  // namespace velk
