// The user's own sound tags along a recording, and the detected sounds and
// species the user rejected over a span.

#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"

#include <algorithm>

#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {

// The rejected name is kept as its own field besides the message, so a handler need not parse the
// text.
FieldTagError FieldTagError::unknownSound(const std::string& sound) {
    return FieldTagError(Kind::unknownSound, sound, "\"" + sound + "\" is not a sound category.");
}

FieldTagError FieldTagError::spanTooShort() {
    // The message takes its number from the same constant that names the minimum, so the two
    // cannot drift apart.
    return FieldTagError(Kind::spanTooShort, "",
                         "A tag needs a start and an end, at least " + NumberText::fixed(SoundTag::minimumLength, 6) +
                             " seconds apart.");
}

FieldTagError FieldTagError::noDuration() {
    return FieldTagError(Kind::noDuration, "", "The recording's length is not known yet.");
}

namespace {

// The comparison is exact, case included, and runs against the segment vocabulary. It throws
// rather than returning a result, so callers place it before their write.
void requireSegmentSound(const std::string& sound) {
    const auto& vocabulary = SoundCategories::segmentVocabulary();
    const bool known = std::any_of(vocabulary.begin(), vocabulary.end(),
                                   [&](const VocabularyEntry& entry) { return entry.name == sound; });
    if (!known) throw FieldTagError::unknownSound(sound);
}

// A start below 0 (or not a number) becomes 0; an end before the start
// becomes the start.
TimeSpan limitedSpan(double start, double end) {
    // Written as `start >= 0` because every comparison with NaN is false, which sends NaN to 0
    // along with negative starts. The end is tested the same way: (-2, 5) becomes 0 to 5, and (3,
    // 1) becomes 3 to 3.
    const double from = start >= 0 ? start : 0;
    return TimeSpan{from, end >= from ? end : from};
}

// The same, the end also limited to the recording's length when known.
TimeSpan tagSpan(double start, double end, std::optional<double> length) {
    TimeSpan span = limitedSpan(start, end);
    // Only the end is limited to the length. A start of 12 and an end of 15 in a recording of 10
    // seconds become 12 to 10, so the check below is given -2. It has to follow the limiting,
    // since a span long enough as entered can shrink here.
    if (length && !(span.end < *length)) span.end = *length;
    if (!SoundTag::isLongEnough(span.end - span.start)) throw FieldTagError::spanTooShort();
    return span;
}

// Both queries must select name, start and end in this order, as the columns are read by position.
// Their ORDER BY makes the spans under each name ascend by start. The transparent `std::less<>`
// allows lookups by string_view without building a string.
std::map<std::string, std::vector<TimeSpan>, std::less<>> spansByName(SQLiteDB& db, std::string_view sql,
                                                                      std::int64_t sampleID) {
    using Spans = std::map<std::string, std::vector<TimeSpan>, std::less<>>;
    return readOrEmpty("a recording's dismissed spans", [&]() -> Spans {
        // The map is built inside the guarded call, so a read that fails halfway drops the rows
        // gathered so far instead of returning part of them.
        Spans out;
        db.forEach(sql, {sampleID},
                   [&](Row& row) { out[row.text(0)].push_back(TimeSpan{row.double_(1), row.double_(2)}); });
        return out;
    });
}

}  // namespace

// A failed read looks the same as an unknown length. `addSoundTag` then refuses the tag, while
// `updateSoundTag` goes on without an upper limit.
std::optional<double> LibrarySoundTags::tagDuration(std::int64_t sampleID) {
    return readOrEmpty("a recording's length", [&]() -> std::optional<double> {
        auto rows = db_.query("SELECT duration FROM samples WHERE id = ?", {sampleID},
                               [](Row& row) { return row.optDouble(0); });
        // Three cases fall through to nothing: no such sample, a NULL duration, and a duration of
        // zero or less.
        if (!rows.empty() && rows.front() && *rows.front() > 0) return rows.front();
        return std::nullopt;
    });
}

std::int64_t LibrarySoundTags::insertSpan(std::string_view sql, std::int64_t sampleID, const std::string& name,
                                      TimeSpan span) {
    // The connection's lock is held from the insert to reading its row id, so
    // another thread's insert cannot come between them.
    return db_.withPrepared(sql, [&](PreparedStatement& statement) {
        // Values are bound by position, so any SQL passed in must take sample id, name, start and
        // end in that order, whatever its table calls the name column.
        statement.bindInt(1, sampleID);
        statement.bindText(2, name);
        statement.bindDouble(3, span.start);
        statement.bindDouble(4, span.end);
        statement.stepAndReset();
        return db_.lastInsertRowID();
    });
}

std::vector<SoundTag> LibrarySoundTags::soundTags(std::int64_t sampleID) {
    return readOrEmpty("a recording's sound tags", [&]() -> std::vector<SoundTag> {
        return db_.query("SELECT id, sample_id, sound, start, end FROM sound_tags\nWHERE sample_id = ? ORDER BY start, id",
                          {sampleID}, [](Row& row) {
                              return SoundTag{row.int_(0), row.int_(1), row.text(2), row.double_(3), row.double_(4)};
                          });
    });
}

std::int64_t LibrarySoundTags::addSoundTag(std::int64_t sampleID, const std::string& sound, double start, double end) {
    // Checked before the database is read, so an unknown sound is reported even when the length is
    // missing too.
    requireSegmentSound(sound);
    const auto length = tagDuration(sampleID);
    if (!length) throw FieldTagError::noDuration();
    // `tagSpan` is evaluated as an argument, before `insertSpan` starts, so a span that is too
    // short throws without a row being written.
    return insertSpan("INSERT INTO sound_tags(sample_id, sound, start, end) VALUES(?, ?, ?, ?)", sampleID, sound,
                      tagSpan(start, end, length));
}

void LibrarySoundTags::updateSoundTag(const SoundTag& tag) {
    requireSegmentSound(tag.sound);
    // The sample id serves only to look up the length. The statement below finds the row by tag id
    // and does not move it to another sample; an id that matches no row changes nothing and raises
    // no error.
    const TimeSpan span = tagSpan(tag.start, tag.end, tagDuration(tag.sampleID));
    db_.run("UPDATE sound_tags SET sound = ?, start = ?, end = ? WHERE id = ?", {tag.sound, span.start, span.end, tag.id});
}

void LibrarySoundTags::removeSoundTag(std::int64_t id) { db_.run("DELETE FROM sound_tags WHERE id = ?", {id}); }

LibrarySoundTags::SpansByName LibrarySoundTags::dismissedSoundSpans(std::int64_t sampleID) {
    return spansByName(db_, "SELECT sound, start, end FROM dismissed_sound_spans WHERE sample_id = ? ORDER BY sound, start",
                       sampleID);
}

// Unlike a tag, a dismissal is checked neither against the vocabulary nor for a minimum length,
// and its end is not limited to the recording. The span is only put in order, so one of zero
// length is stored as well.
std::int64_t LibrarySoundTags::dismissSoundSpan(std::int64_t sampleID, const std::string& sound, TimeSpan span) {
    return insertSpan("INSERT INTO dismissed_sound_spans(sample_id, sound, start, end) VALUES(?, ?, ?, ?)", sampleID,
                      sound, limitedSpan(span.start, span.end));
}

void LibrarySoundTags::removeSoundDismissal(std::int64_t sampleID, const std::string& sound, TimeSpan span) {
    // Start and end are compared for equality as doubles, so the caller must pass the stored
    // values, as `dismissedSoundSpans` returns them. A span dismissed as -1 to 4 is stored as 0 to
    // 4, and asking to remove -1 to 4 matches no row.
    db_.run("DELETE FROM dismissed_sound_spans WHERE sample_id = ? AND sound = ? AND start = ? AND end = ?",
             {sampleID, sound, span.start, span.end});
}

LibrarySoundTags::SpansByName LibrarySoundTags::dismissedSpeciesSpans(std::int64_t sampleID) {
    return spansByName(
        db_, "SELECT scientific, start, end FROM dismissed_species_spans WHERE sample_id = ? ORDER BY scientific, start",
        sampleID);
}

// Works like `dismissSoundSpan` on a table of its own, keyed by the scientific name, which is
// stored as given.
std::int64_t LibrarySoundTags::dismissSpeciesSpan(std::int64_t sampleID, const std::string& scientific, TimeSpan span) {
    return insertSpan("INSERT INTO dismissed_species_spans(sample_id, scientific, start, end) VALUES(?, ?, ?, ?)",
                      sampleID, scientific, limitedSpan(span.start, span.end));
}

void LibrarySoundTags::removeSpeciesDismissal(std::int64_t sampleID, const std::string& scientific, TimeSpan span) {
    // The same exact match as for sounds: pass the span as `dismissedSpeciesSpans` gave it.
    db_.run("DELETE FROM dismissed_species_spans WHERE sample_id = ? AND scientific = ? AND start = ? AND end = ?",
             {sampleID, scientific, span.start, span.end});
}

}  // namespace velk
