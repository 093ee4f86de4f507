// Undoing a tag edit of several tags at once: all or nothing, so memory and
// the library never disagree about which tags went.

#include "VelkCore/Storage/Store/Areas/Tags/LibraryTags.hpp"

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"

namespace velk {

void LibraryTags::removeTags(const std::vector<TagEntry>& entries) {
    SQLiteDB& db = db_;
    db.transaction([&] {
        for (const TagEntry& entry : entries) {
            const std::string key = tagKey(cleanTag(entry.name));
            if (key.empty()) continue;
            for (const std::int64_t id : entry.ids)
                db.run("DELETE FROM sample_tags WHERE sample_id = ? AND tag_id = (SELECT id FROM tags WHERE key = ?)",
                       {id, key});
        }
    });
}

}  // namespace velk
