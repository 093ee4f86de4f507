/*
 * Collects the sound tags and dismissed sound spans of the whole library into one result, grouped
 * by sample and sound, with the recording lengths beside them. One loader runs the same join over
 * both tables in turn, and each table succeeds or fails on its own.
 */
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"

namespace velk {

SoundCorrections LibrarySoundTags::soundCorrections() {
    SoundCorrections out;
    // A failed read contributes nothing: its rows are gathered apart and
    // merged only when the whole read succeeded.
    auto load = [&](std::string_view table, std::unordered_map<std::int64_t, SoundCorrections::SpansBySound>& into) {
        std::unordered_map<std::int64_t, SoundCorrections::SpansBySound> spans;
        std::unordered_map<std::int64_t, double> durations;
        try {
            db_.forEach("SELECT t.sample_id, t.sound, t.start, t.end, s.duration\nFROM " + std::string(table) +
                             " t JOIN samples s ON s.id = t.sample_id ORDER BY t.sample_id, t.sound, t.start",
                         [&](Row& row) {
                             const std::int64_t id = row.int_(0);
                             spans[id][row.text(1)].push_back(TimeSpan{row.double_(2), row.double_(3)});
                             const auto duration = row.optDouble(4);
                             // A sample without a positive length keeps its spans but gets no
                             // entry in `durations`, so a lookup there may find nothing.
                             if (duration && *duration > 0) durations[id] = *duration;
                         });
        } catch (const DBError& error) {
            logFailedRead("the sound corrections", error);
            return;
        }
        into = std::move(spans);
        // `insert` keeps an entry that is already there, so a sample found in both tables keeps
        // the length read with its tags.
        out.durations.insert(durations.begin(), durations.end());
    };
    load("sound_tags", out.manual);
    load("dismissed_sound_spans", out.dismissed);
    return out;
}

}  // namespace velk
