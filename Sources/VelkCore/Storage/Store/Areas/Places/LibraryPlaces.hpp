#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VelkCore/Model/Records/Places.hpp"

namespace velk {

class LibraryDerivations;
class SQLiteDB;
class StoreMeta;

// Recording places and the library's default place.
class LibraryPlaces {
public:
    LibraryPlaces(SQLiteDB& db, StoreMeta& meta, LibraryDerivations& derivations)
        : db_(db), meta_(meta), derivations_(derivations) {}
    LibraryPlaces(const LibraryPlaces&) = delete;
    LibraryPlaces& operator=(const LibraryPlaces&) = delete;

    // The sample's own place; nothing when not set, out of range or when the
    // read fails. The library's default place is not used here.
    std::optional<GeoPoint> location(std::int64_t sampleID);
    // The library's default recording place (meta "bird_default_location",
    // "latitude,longitude"), read on every call; nothing when missing or
    // unreadable.
    std::optional<GeoPoint> defaultLocation();
    // Stores the place, or the empty text for none; a database error is
    // ignored and leaves the stored place as it was.
    void setDefaultLocation(const std::optional<GeoPoint>& point);

    // The user's place for each sample (none clears it), in one transaction;
    // each sample's place reading is then recorded as done, so the file's own
    // place is not read back over the user's choice. Throws DBError: nothing
    // is written then.
    void setLocation(const std::optional<GeoPoint>& place, const std::vector<std::int64_t>& sampleIDs);

private:
    SQLiteDB& db_;
    StoreMeta& meta_;
    LibraryDerivations& derivations_;
};

}  // namespace velk
