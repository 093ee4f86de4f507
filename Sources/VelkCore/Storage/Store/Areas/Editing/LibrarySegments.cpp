// The segments of long recordings: one embedding per segment, walks over all
// of them, and the switch between regular samples and field recordings.

#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"

#include <unordered_map>

#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "VelkCore/Support/Text/StringMap.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"

namespace velk {

// Keeps a recording's segments as rows numbered by position, each with its span and half-float
// embedding, and reads them back for one recording or page by page. Replacing segments first
// deletes the sounds and species rows of the same sample, then records a derivation that the
// staleness check later compares with what the sample is now. Both walks read a page in full, move
// a (sample, idx) cursor past it and only then run the body. The switch between regular samples
// and field recordings clears a sample by writing an empty segment list.
void LibrarySegments::writeSegments(std::int64_t sampleID, const std::vector<SegmentEmbedding>& segments) {
    db_.run("DELETE FROM sample_segments WHERE sample_id = ?", {sampleID});
    db_.run("DELETE FROM segment_sounds WHERE sample_id = ?", {sampleID});
    db_.run("DELETE FROM recording_species WHERE sample_id = ?", {sampleID});
    LibrarySegments::insertSegmentRows(db_, sampleID, segments);
    // Reads the samples row as it stands now, so a caller that changes the row must do so before
    // this call. A sample without a row counts as 0 and gives false.
    const bool fieldRecording =
        db_.scalarInt("SELECT COUNT(*) FROM samples s WHERE s.id = ? AND " + FieldRecording::sqlIs("s"), {sampleID})
            .value_or(0) == 1;
    // An empty list is recorded as version 0, the version markFieldRecordingsStale expects of a
    // sample that is not a field recording.
    derivations_.record(LibraryDerivations::Derivation::Segment{segments.empty() ? 0 : FieldRecording::segmenterVersion, fieldRecording}, sampleID);
}

void LibrarySegments::insertSegmentRows(SQLiteDB& db, std::int64_t sampleID,
                                              const std::vector<SegmentEmbedding>& segments) {
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const SegmentEmbedding& segment = segments[i];
        // The position in the list becomes idx, so three segments are stored as 0, 1 and 2. Sounds
        // are matched to segments by this number.
        db.run("INSERT INTO sample_segments(sample_id, idx, start, end, embedding) VALUES(?, ?, ?, ?, ?)",
               {sampleID, static_cast<std::int64_t>(i), segment.start, segment.end,
                VectorCodec::encodeFloat16(segment.embedding)});
    }
}

std::vector<SegmentEmbedding> LibrarySegments::segments(std::int64_t sampleID) {
    // A failed read gives the same empty list as a recording without segments, so callers cannot
    // tell the two apart.
    return readOrEmpty("a recording's segments", [&]() -> std::vector<SegmentEmbedding> {
        return db_.query("SELECT start, end, embedding FROM sample_segments WHERE sample_id = ? ORDER BY idx",
                          {sampleID}, [](Row& row) {
                              return SegmentEmbedding{row.double_(0), row.double_(1),
                                                      row.withBlobBytes(2, [](std::span<const std::uint8_t> blob) {
                                                          return VectorCodec::decodeFloat16(blob);
                                                      })};
                          });
    });
}

std::int64_t LibrarySegments::segmentCount(std::int64_t sampleID) {
    return readOrEmpty("a recording's segment count", [&]() -> std::int64_t {
        return db_.scalarInt("SELECT COUNT(*) FROM sample_segments WHERE sample_id = ?", {sampleID}).value_or(0);
    });
}

std::vector<LibrarySegments::SegmentRow> LibrarySegments::segmentRows(std::string_view modelVersion, SegmentCursor after,
                                                                 std::int64_t chunkSize) {
    // The row comparison resumes strictly after the cursor: after (7, 2) come (7, 3) and later (8,
    // 0). SQLite does not reorder a CROSS JOIN, so the segments stay the outer loop. LIMIT gets
    // chunkSize unchanged: 0 gives no rows and a negative value gives all of them in one page.
    return db_.query(
        "SELECT g.sample_id, g.idx, g.start, g.end, g.embedding FROM sample_segments g\n"
        "CROSS JOIN samples s ON s.id = g.sample_id\n"
        "WHERE s.status = 'ok' AND s.model_version = ? AND s.root_id IN (SELECT id FROM roots WHERE transient = 0)\n"
        "  AND (g.sample_id, g.idx) > (?, ?)\n"
        "ORDER BY g.sample_id, g.idx LIMIT ?",
        {modelVersion, after.id, after.idx, chunkSize},
        chunkSize > 0 ? std::optional<std::int64_t>(std::min<std::int64_t>(chunkSize, 4096)) : std::nullopt,
        [](Row& row) {
            return SegmentRow{row.int_(0), row.int_(1), TimeSpan{row.double_(2), row.double_(3)}, row.blob(4)};
        });
}

namespace {

// The columns of one page, in row order.
struct SegmentPage {
    // One entry per segment, so a recording's id repeats. Entry i of ids and of spans belong to
    // the same row, and one recording can be split over two pages.
    std::vector<std::int64_t> ids;
    std::vector<TimeSpan> spans;

    explicit SegmentPage(std::size_t rows) {
        ids.reserve(rows);
        spans.reserve(rows);
    }
};

}  // namespace

void LibrarySegments::forEachSegmentChunk(std::string_view modelVersion, std::int64_t chunkSize,
                                       const SegmentChunkBody& body) {
    // Sorts before idx 0 of sample 0, so the strict comparison does not skip a first segment.
    SegmentCursor cursor{0, -1};
    for (;;) {
        const auto rows = segmentRows(modelVersion, cursor, chunkSize);
        if (rows.empty()) return;
        cursor = {rows.back().sampleID, rows.back().idx};
        SegmentPage page(rows.size());
        std::vector<float> values;
        // Two bytes per value: 100 rows of 1024 bytes reserve 51200 floats. This is only a
        // capacity guess from the first row; the decoder appends whatever each row holds.
        values.reserve(rows.front().embedding.size() / 2 * rows.size());
        for (const SegmentRow& row : rows) {
            page.ids.push_back(row.sampleID);
            page.spans.push_back(row.span);
            VectorCodec::decodeFloat16(row.embedding, values);
        }
        body(page.ids, page.spans, values);
    }
}

std::vector<std::string> LibrarySegments::forEachLabeledFloat16SegmentChunk(std::string_view modelVersion,
                                                                         std::int64_t chunkSize,
                                                                         const LabeledSegmentChunkBody& body) {
    // Names and codes outlive the pages, so a code means the same sound throughout the walk. The
    // body sees codes before the names are returned.
    std::vector<std::string> names;
    StringMap<std::uint8_t> codes;
    SegmentCursor cursor{0, -1};
    for (;;) {
        const auto rows = segmentRows(modelVersion, cursor, chunkSize);
        if (rows.empty()) return names;
        cursor = {rows.back().sampleID, rows.back().idx};
        SegmentPage page(rows.size());
        std::vector<std::uint16_t> halves;
        halves.reserve(rows.front().embedding.size() / 2 * rows.size());
        std::vector<std::size_t> blobBytes;
        blobBytes.reserve(rows.size());
        for (const SegmentRow& row : rows) {
            // Counted in bytes, not halves: a row of 512 halves reports 1024.
            blobBytes.push_back(row.embedding.size());
            page.ids.push_back(row.sampleID);
            page.spans.push_back(row.span);
            VectorCodec::appendFloat16(row.embedding, halves);
        }

        // Segments that no label row matches below keep this value.
        std::vector<std::uint8_t> labels(rows.size(), SegmentChunk::noSound);
        std::size_t next = 0;  // the next page row to label
        // Both sides are sorted by sample and idx, so one forward pass matches them. The range
        // takes in whole recordings, so it can return labels of segments on a neighbouring page.
        // Equal scores are ordered by name, which keeps the choice of best sound the same from run
        // to run.
        db_.forEach("SELECT sample_id, idx, sound FROM segment_sounds\n"
                     "WHERE sample_id BETWEEN ? AND ? ORDER BY sample_id, idx, score DESC, sound",
                     {rows.front().sampleID, rows.back().sampleID}, [&](Row& label) {
                         const std::pair<std::int64_t, std::int64_t> key{label.int_(0), label.int_(1)};
                         while (next < rows.size() && std::pair(rows[next].sampleID, rows[next].idx) < key) ++next;
                         // With the page at (5, 3), a label for (5, 1) belongs to an earlier page
                         // and is dropped without moving on. A label for (6, 0) skips the page
                         // rows before it, which stay without a sound.
                         if (next == rows.size() || std::pair(rows[next].sampleID, rows[next].idx) != key) return;
                         // The first label row of a segment holds its best sound.
                         std::string sound = label.text(2);
                         if (const auto found = codes.find(std::string_view(sound)); found != codes.end()) {
                             labels[next] = found->second;
                         } else if (names.size() < SegmentChunk::noSound) {
                             // Codes run from 0 to 254, as 255 is taken by noSound. A new name
                             // after the 255th gets no code, and its segment keeps noSound even if
                             // a weaker sound has one.
                             const auto code = static_cast<std::uint8_t>(names.size());
                             // Copies the name into the map before the next line moves it away.
                             codes.emplace(sound, code);
                             names.push_back(std::move(sound));
                             labels[next] = code;
                         }
                         // Moving past the segment makes its weaker labels compare as earlier
                         // rows, so they are ignored.
                         ++next;
                     });
        body(page.ids, page.spans, halves, labels, blobBytes);
    }
}

void LibrarySegments::setRegularSamples(const std::vector<RegularSampleChange>& changes) {
    db_.transaction([&] {
        for (const RegularSampleChange& change : changes) {
            std::vector<SQLValue> values;
            values.emplace_back(change.regular ? 1 : 0);
            values.emplace_back(change.category);
            values.emplace_back(change.id);
            // Drops the automatic category and queues the sample, except that a missing one stays
            // missing. The values are bound in the order regular, category, id.
            db_.run("UPDATE samples SET regular_sample = ?, category_manual = ?, category = NULL,\n"
                     "    status = CASE WHEN status = 'missing' THEN status ELSE 'pending' END\nWHERE id = ?",
                     values);
            // Comes after the update, because writeSegments decides from the samples row whether
            // this is a field recording.
            writeSegments(change.id, {});
            db_.run("DELETE FROM sample_moods WHERE sample_id = ?", {change.id});
        }
        // The deleted segments and moods no longer match any state stored before, so both states
        // go in the same transaction. This also runs for an empty list of changes.
        db_.run("DELETE FROM meta WHERE key IN ('mood_state', 'sounds_state')");
    });
}

std::int64_t LibrarySegments::markFieldRecordingsStale() {
    const std::string field = FieldRecording::sqlIs("s");
    // A field recording should carry the current segmenter version, any other sample version 0 and
    // no field flag; each kind is tested against its own expectation.
    const StoreSQL::BoundCondition expected = LibraryDerivations::derivationIsStaleSQL(LibraryDerivations::Derivation::Segment{FieldRecording::segmenterVersion, true}, "d");
    const StoreSQL::BoundCondition regular = LibraryDerivations::derivationIsStaleSQL(LibraryDerivations::Derivation::Segment{0, false}, "d");
    // The left join keeps samples that have no derivations row at all; their d columns are NULL.
    const std::string where = "FROM samples s LEFT JOIN derivations d ON d.sample_id = s.id WHERE s.status = 'ok' AND ((" +
                              field + " AND (" + expected.sql + ")) OR (NOT " + field + " AND (" + regular.sql + ")))";
    // Bound values must follow the placeholders in the text, so those of the field recording
    // condition come first.
    std::vector<SQLValue> values = expected.values;
    values.insert(values.end(), regular.values.begin(), regular.values.end());
    // Counted before the update, which takes the rows out of status 'ok' and so out of this
    // condition.
    const std::int64_t stale = db_.scalarInt("SELECT COUNT(*) " + where, values).value_or(0);
    if (stale == 0) return 0;
    db_.run("UPDATE samples SET status = 'pending' WHERE id IN (SELECT s.id " + where + ")", values);
    return stale;
}

}  // namespace velk
