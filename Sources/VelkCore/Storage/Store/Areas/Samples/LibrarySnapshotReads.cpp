/*
 * Reads trims, recording places and file metadata text in one pass each and returns them as maps
 * keyed by sample id. Each reader runs one fixed statement on the connection it is given, or on
 * the stored one when that is null. The reading itself is done in the forms that let errors
 * through; trims and locations only wrap those, so a change to a query or its decoding reaches
 * both forms.
 */
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySnapshotReads.hpp"

#include <algorithm>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

// The reader below fetches these columns by position, so their order here and the indexes there
// must change together.
constexpr std::string_view trimsSQL =
    "SELECT sample_id, start_seconds, end_seconds, fade_out, reverse, gain_db, speed, low_pass, high_pass, "
    "noise_reduction FROM sample_trims";
constexpr std::string_view locationsSQL =
    "SELECT s.id, s.latitude, s.longitude FROM samples s JOIN roots r ON r.id = s.root_id "
    "WHERE s.latitude IS NOT NULL AND s.longitude IS NOT NULL AND r.transient = 0";
// In SQL, || gives NULL as soon as one operand is NULL, so the joined text can be NULL as a whole.
constexpr std::string_view searchTextSQL =
    "SELECT sample_id, title || ' ' || description || ' ' || keywords || ' ' || category || ' ' || subcategory || ' '\n"
    "    || ucs_id || ' ' || creator || ' ' || source || ' ' || originator FROM file_meta";

}  // namespace

std::unordered_map<std::int64_t, SampleTrim> LibrarySnapshotReads::trimsReportingError(SQLiteDB* in) {
    SQLiteDB& db = in ? *in : db_;
    std::unordered_map<std::int64_t, SampleTrim> out;
    db.forEach(trimsSQL, [&](Row& row) {
        SampleEdit edit;
        edit.reverse = row.int_(4) != 0;
        edit.gainDB = row.double_(5);
        edit.speedSemitones = row.double_(6);
        edit.lowPassHz = row.optDouble(7);
        edit.highPassHz = row.optDouble(8);
        edit.noiseReduction = row.double_(9);
        // The edit is clamped before it is stored, so callers get limited values whatever the
        // table holds.
        out.insert_or_assign(row.int_(0), SampleTrim(row.double_(1), row.double_(2), row.double_(3), edit.clamped()));
    });
    return out;
}

std::unordered_map<std::int64_t, SampleTrim> LibrarySnapshotReads::trims(SQLiteDB* in) {
    return readOrEmpty("sample trims", [&] { return trimsReportingError(in); });
}

std::unordered_map<std::int64_t, GeoPoint> LibrarySnapshotReads::locationsReportingError(SQLiteDB* in) {
    SQLiteDB& db = in ? *in : db_;
    std::unordered_map<std::int64_t, GeoPoint> out;
    db.forEach(locationsSQL, [&](Row& row) {
        // make can refuse a pair of coordinates; such a sample gets no entry.
        if (auto point = GeoPoint::make(row.double_(1), row.double_(2))) out.insert_or_assign(row.int_(0), *point);
    });
    return out;
}

std::unordered_map<std::int64_t, GeoPoint> LibrarySnapshotReads::locations(SQLiteDB* in) {
    return readOrEmpty("recording places", [&] { return locationsReportingError(in); });
}

std::unordered_map<std::int64_t, std::string> LibrarySnapshotReads::fileMetadataSearchTextReportingError(SQLiteDB* in) {
    SQLiteDB& db = in ? *in : db_;
    std::unordered_map<std::int64_t, std::string> out;
    db.forEach(searchTextSQL, [&](Row& row) {
        // A NULL text becomes an empty string, so the sample still has an entry in the map.
        std::string text = row.isNull(1) ? std::string() : row.text(1);
        // Turns the control character 0x1F into a space, so it does not reach callers inside the
        // text.
        std::replace(text.begin(), text.end(), '\x1F', ' ');
        out.insert_or_assign(row.int_(0), UnicodeText::lowercased(text));
    });
    return out;
}


}  // namespace velk
