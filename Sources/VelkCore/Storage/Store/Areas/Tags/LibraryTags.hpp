#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


namespace velk {

class LibrarySamples;
class SQLiteDB;

// The library's tags: one row per key, linked to samples.
class LibraryTags {
public:
    LibraryTags(SQLiteDB& db, LibrarySamples& samples)
        : db_(db), samples_(samples) {}
    LibraryTags(const LibraryTags&) = delete;
    LibraryTags& operator=(const LibraryTags&) = delete;

    // A tag is one row per key; its display name is the first clean text
    // that made it. Unknown sample ids are skipped, never linked.

    struct TagEntry {
        std::string name;
        std::vector<std::int64_t> ids;
    };

    // The user's text made fit: commas and control characters removed,
    // trimmed, at most 40 characters.
    static std::string cleanTag(std::string_view text);
    // The text in NFC, lowercased (full Unicode mapping); nothing else folded.
    static std::string tagKey(std::string_view text);
    // The display name of the tag the text names; nothing when there is none
    // or the read fails.
    std::optional<std::string> canonicalTag(std::string_view text);
    // Links the tag (created when new) to the samples that exist; returns its
    // display name, nothing for a text that cleans to nothing. Throws DBError.
    std::optional<std::string> addTag(std::string_view text, const std::vector<std::int64_t>& ids);
    // One transaction for all entries; one display name per entry ("" for an
    // entry whose text cleans to nothing). Throws DBError.
    std::vector<std::string> addTags(const std::vector<TagEntry>& entries);
    // Unlinks the tag from the samples; the tag row stays. Throws DBError.
    void removeTag(std::string_view text, const std::vector<std::int64_t>& ids);

    // Unlinks each entry's tag from its samples, all entries in one
    // transaction: a failure removes nothing. Tag rows stay. Throws DBError.
    void removeTags(const std::vector<TagEntry>& entries);

private:
    SQLiteDB& db_;
    LibrarySamples& samples_;
};

}  // namespace velk
