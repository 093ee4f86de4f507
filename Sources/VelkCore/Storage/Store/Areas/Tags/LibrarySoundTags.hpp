#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/SoundCorrections.hpp"
#include "VelkCore/Storage/Store/SoundTags.hpp"

namespace velk {

class SQLiteDB;

// Sound tags, dismissed spans and the corrections they make.
class LibrarySoundTags {
public:
    explicit LibrarySoundTags(SQLiteDB& db)
        : db_(db) {}
    LibrarySoundTags(const LibrarySoundTags&) = delete;
    LibrarySoundTags& operator=(const LibrarySoundTags&) = delete;

    // Readers give an empty result on an error; writers throw DBError.

    using SpansByName = std::map<std::string, std::vector<TimeSpan>, std::less<>>;

    // Ordered by start, then id.
    std::vector<SoundTag> soundTags(std::int64_t sampleID);
    // Checks the sound, the recording's length and the span (limited to the
    // recording); returns the new tag's id. Throws FieldTagError or DBError.
    std::int64_t addSoundTag(std::int64_t sampleID, const std::string& sound, double start, double end);
    // The same checks; an unknown length is allowed. Throws FieldTagError or DBError.
    void updateSoundTag(const SoundTag& tag);
    void removeSoundTag(std::int64_t id);

    SpansByName dismissedSoundSpans(std::int64_t sampleID);
    std::int64_t dismissSoundSpan(std::int64_t sampleID, const std::string& sound, TimeSpan span);
    // Removes the rows of exactly that span.
    void removeSoundDismissal(std::int64_t sampleID, const std::string& sound, TimeSpan span);
    SpansByName dismissedSpeciesSpans(std::int64_t sampleID);
    std::int64_t dismissSpeciesSpan(std::int64_t sampleID, const std::string& scientific, TimeSpan span);
    void removeSpeciesDismissal(std::int64_t sampleID, const std::string& scientific, TimeSpan span);

    // Every tag and rejection of the library; a failed read contributes nothing.
    SoundCorrections soundCorrections();

private:
    std::optional<double> tagDuration(std::int64_t sampleID);
    // Inserts (sample id, name, start, end) and returns the row id this call made.
    std::int64_t insertSpan(std::string_view sql, std::int64_t sampleID, const std::string& name, TimeSpan span);

    SQLiteDB& db_;
};

}  // namespace velk
