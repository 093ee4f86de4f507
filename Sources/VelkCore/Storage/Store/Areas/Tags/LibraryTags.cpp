// Tags: one row per key, linked to samples through sample_tags.

#include "VelkCore/Storage/Store/Areas/Tags/LibraryTags.hpp"

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Support/Text/TagName.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"

namespace velk {

namespace {

// The tag's id, creating the tag when its key is new. `clean` is not empty.
std::int64_t tagID(SQLiteDB& db, const std::string& clean) {
    // Lookup goes by key, so with "Kick" stored, "kick" finds the same row and the stored name
    // stays. Both callers run this in a transaction, so a new tag is undone if linking it fails.
    const std::string key = velk::TagName::key(clean);
    if (auto id = db.scalarInt("SELECT id FROM tags WHERE key = ?", {key})) return *id;
    db.run("INSERT INTO tags(name, key) VALUES(?, ?)", {clean, key});
    return db.lastInsertRowID();
}

// Read back from the table because an older tag may be spelled differently from the text just
// given. Gives an empty string when the row is missing.
std::string tagName(SQLiteDB& db, std::int64_t id) {
    auto names = db.query("SELECT name FROM tags WHERE id = ?", {id}, [](Row& row) { return row.text(0); });
    return names.empty() ? std::string() : std::move(names.front());
}

void link(SQLiteDB& db, std::int64_t tag, const std::vector<std::int64_t>& ids, const SampleIDSet& existing) {
    for (std::int64_t id : ids) {
        // OR IGNORE passes over a link that breaks a uniqueness constraint, but in SQLite it does
        // not cover foreign keys, so unknown samples are filtered out beforehand.
        if (existing.contains(id)) db.run("INSERT OR IGNORE INTO sample_tags(sample_id, tag_id) VALUES(?, ?)", {id, tag});
    }
}

}  // namespace

std::string LibraryTags::cleanTag(std::string_view text) { return TagName::clean(text); }

std::string LibraryTags::tagKey(std::string_view text) { return velk::TagName::key(text); }

std::optional<std::string> LibraryTags::canonicalTag(std::string_view text) {
    // Cleaned first and then keyed, the same two steps `tagID` relies on when it stores a tag; a
    // key made from the raw text could miss the row.
    const std::string key = tagKey(cleanTag(text));
    if (key.empty()) return std::nullopt;
    return readOrEmpty("a tag name", [&]() -> std::optional<std::string> {
        auto names = db_.query("SELECT name FROM tags WHERE key = ?", {key}, [](Row& row) { return row.text(0); });
        if (names.empty()) return std::nullopt;
        return std::move(names.front());
    });
}

std::optional<std::string> LibraryTags::addTag(std::string_view text, const std::vector<std::int64_t>& ids) {
    const std::string clean = cleanTag(text);
    if (clean.empty()) return std::nullopt;
    SQLiteDB& db = db_;
    return db.transaction([&] {
        // Looked up inside the transaction, so the check and the links that depend on it belong to
        // one unit.
        const SampleIDSet existing = samples_.existingSampleIDs(ids);
        const std::int64_t tag = tagID(db, clean);  // made even when no sample exists any more
        link(db, tag, ids, existing);
        return tagName(db, tag);
    });
}

std::vector<std::string> LibraryTags::addTags(const std::vector<TagEntry>& entries) {
    SQLiteDB& db = db_;
    return db.transaction([&] {
        std::vector<std::int64_t> all;
        // The ids of all entries are pooled so that one lookup serves them all; repeated ids do no
        // harm, since the result is a set.
        for (const auto& entry : entries) all.insert(all.end(), entry.ids.begin(), entry.ids.end());
        const SampleIDSet existing = samples_.existingSampleIDs(all);
        std::vector<std::string> names;
        names.reserve(entries.size());
        for (const auto& entry : entries) {
            const std::string clean = cleanTag(entry.name);
            if (clean.empty()) {
                // The empty name holds the entry's place, so `names[i]` still belongs to
                // `entries[i]`: "Kick", "," and "Snare" give "Kick", "" and "Snare" when the tags
                // are new.
                names.emplace_back();
                continue;
            }
            const std::int64_t tag = tagID(db, clean);
            link(db, tag, entry.ids, existing);
            names.push_back(tagName(db, tag));
        }
        return names;
    });
}

void LibraryTags::removeTag(std::string_view text, const std::vector<std::int64_t>& ids) {
    const std::string key = tagKey(cleanTag(text));
    if (key.empty()) return;
    SQLiteDB& db = db_;
    db.transaction([&] {
        for (std::int64_t id : ids) {
            // When no tag has this key the subquery gives NULL, and a comparison with NULL is
            // never true, so nothing is deleted and no separate check is needed.
            db.run("DELETE FROM sample_tags WHERE sample_id = ? AND tag_id = (SELECT id FROM tags WHERE key = ?)",
                   {id, key});
        }
    });
}

}  // namespace velk
