// Grabs of many samples at once: a drag out of the list can carry thousands.

#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoinedFiles.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/StoreConnections.hpp"

namespace velk {

void LibrarySamples::recordGrabs(const std::vector<std::int64_t>& sampleIDs, double at) {
    if (sampleIDs.empty()) return;
    db_.transaction([&] {
        db_.withPrepared("INSERT INTO usage_events(sample_id, ts) VALUES(?, ?)", [&](PreparedStatement& insert) {
            for (const std::int64_t id : sampleIDs) {
                insert.bindInt(1, id);
                insert.bindDouble(2, at);
                insert.stepAndReset();
            }
        });
    });
}

}  // namespace velk
