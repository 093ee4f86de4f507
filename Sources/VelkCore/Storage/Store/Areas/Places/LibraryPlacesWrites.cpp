// The user's recording places: written together with the record that the
// file's own place no longer needs reading.

#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/StoreMeta.hpp"

namespace velk {

void LibraryPlaces::setLocation(const std::optional<GeoPoint>& place, const std::vector<std::int64_t>& sampleIDs) {
    const SQLValue latitude = place ? SQLValue(place->latitude()) : SQLValue(nullptr);
    const SQLValue longitude = place ? SQLValue(place->longitude()) : SQLValue(nullptr);
    db_.transaction([&] {
        for (const std::int64_t id : sampleIDs) {
            db_.run("UPDATE samples SET latitude = ?, longitude = ? WHERE id = ?", {latitude, longitude, id});
            derivations_.record(LibraryDerivations::Derivation::Location{LibraryFileMeta::fileInfoVersion}, id);
        }
    });
}

}  // namespace velk
