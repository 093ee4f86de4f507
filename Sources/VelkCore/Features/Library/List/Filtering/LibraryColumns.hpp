#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/DataStructures/BitSet.hpp"
#include "VelkCore/Support/DataStructures/CopyOnWrite.hpp"
#include "VelkCore/Support/Text/StringMap.hpp"

namespace velk {

// A column-per-field copy of every sample row of one snapshot, laid out for
// scanning: flags are bit sets, counts 32-bit, categories one byte, moods and
// sounds 64-bit masks, and the folded search text of all rows one flat byte
// buffer. Rows are numbered as in the snapshot's SampleTable: library rows
// first, rows of connected drives after them.
//
// Copies share every column; `update` copies only the columns it changes, so
// no copy ever copies the whole library.
class LibraryColumns {
public:
    // Sample id to its file-metadata search text.
    using Metadata = std::unordered_map<std::int64_t, std::string>;
    // One flag per tag id or folder index.
    using Flags = std::vector<std::uint8_t>;

    struct Text {
        std::string text;                  // folded bytes of all rows
        std::vector<std::int64_t> starts;  // count + 1 offsets into text
    };

    // Category code of a row without any category.
    static constexpr std::uint8_t noCategory = 255;
    // Category code of a name outside the first 254 vocabulary positions.
    static constexpr std::uint8_t otherCategory = 254;
    // From this many rows the text is built beside the other columns, and
    // text scans are split over workers.
    static constexpr std::int64_t concurrentThreshold = 8192;
    // From this many records the text itself is built in chunks by 2 to 8 workers.
    static constexpr std::int64_t parallelTextThreshold = 16384;
    // A scan worker takes at least this many 64-row words (16,384 rows).
    static constexpr std::int64_t wordsPerScanWorker = 256;

    LibraryColumns() : LibraryColumns({}, 0, {}, 0) {}
    LibraryColumns(const std::vector<SampleRecord>& records, std::int64_t libraryCount, const Metadata& metadata,
                   std::int64_t metadataRevision);

    // Refreshes one row after an in-memory edit of its record: flags, usage,
    // category, moods, sounds and tags. Id, root, folder and text wait for the
    // next build. A row outside the table is ignored.
    void update(std::int64_t row, const SampleRecord& record);

    // Rows whose folded text or one of whose current tags contains the
    // folded needle; none for an empty needle.
    BitSet rowsWithText(std::string_view needle) const;
    Flags tagIDsContaining(std::string_view needle) const;
    // Tags whose name equals `name` ignoring case.
    Flags tagIDsEqualTo(std::string_view name) const;
    // Folders whose text ("Drums/Kicks/") begins with `prefix`.
    Flags folderIDsUnder(std::string_view prefix) const;
    // Sets every row that carries a tag whose flag is set.
    void markRowsMatchingTags(const Flags& matches, BitSet& into) const;
    // The row's current tags: its edit when it has one, else its slice of `tagIDs`.
    std::span<const std::int32_t> tagIDsOfRow(std::int64_t row) const {
        if (hasTagEdits_ && (*tagEdited_)[row]) return tagEdits_->at(row);
        const auto& rowTags = *rowTags_;
        const auto begin = rowTags.starts[index(row)];
        const auto end = rowTags.starts[index(row) + 1];
        return std::span<const std::int32_t>(rowTags.ids.data() + begin, static_cast<std::size_t>(end - begin));
    }

    std::int64_t id(std::int64_t row) const { return (*ids_)[index(row)]; }
    std::int64_t rootIDAt(std::int64_t row) const { return (*rootID_)[index(row)]; }
    std::int32_t useCountAt(std::int64_t row) const { return (*useCount_)[index(row)]; }
    double lastUsedAt(std::int64_t row) const { return (*lastUsed_)[index(row)]; }
    double lastPlayedAt(std::int64_t row) const { return (*lastPlayed_)[index(row)]; }
    std::int32_t folderIndex(std::int64_t row) const { return (*folderOfRow_)[index(row)]; }
    bool isMissing(std::int64_t row) const { return (*missing_)[row]; }
    template <class Rows>
    std::vector<std::int64_t> ids(const Rows& rows) const {
        std::vector<std::int64_t> out;
        for (auto row : rows) out.push_back(id(static_cast<std::int64_t>(row)));
        return out;
    }

    std::int64_t tagNameCount() const { return static_cast<std::int64_t>(tags_->names.size()); }
    template <class F>
    decltype(auto) withFolders(F&& body) const {
        return std::forward<F>(body)(folders_->folders);
    }
    template <class F>
    decltype(auto) withText(F&& body) const {
        return std::forward<F>(body)(text_->text, text_->starts);
    }

    // The search form of a text: ASCII with capitals made small, anything else
    // folded for case and marks without a locale; 0 bytes removed, so a
    // needle never matches across the separators of the row text.
    static std::string fold(std::string_view text);
    static void appendFolded(std::string_view text, std::string& out);
    // Each record's folded name, relative path and metadata, each closed by a 0 byte.
    static Text buildText(const std::vector<SampleRecord>& records, const Metadata& metadata);

    // ---- Columns, read-only ----
    std::int64_t metadataRevision() const { return metadataRevision_; }
    std::int64_t count() const { return count_; }
    std::int64_t libraryCount() const { return libraryCount_; }
    const std::vector<std::int64_t>& ids() const { return *ids_; }
    const std::vector<std::int64_t>& rootID() const { return *rootID_; }
    const BitSet& hidden() const { return *hidden_; }
    const BitSet& favorite() const { return *favorite_; }
    const BitSet& used() const { return *used_; }
    const BitSet& grabbed() const { return *grabbed_; }
    const std::vector<std::int32_t>& useCount() const { return *useCount_; }
    const std::vector<double>& lastUsed() const { return *lastUsed_; }
    const BitSet& played() const { return *played_; }
    const std::vector<std::int32_t>& playCount() const { return *playCount_; }
    const std::vector<double>& lastPlayed() const { return *lastPlayed_; }
    const BitSet& missing() const { return *missing_; }
    const std::vector<std::uint8_t>& categoryIndex() const { return *categoryIndex_; }
    const std::vector<std::uint64_t>& moodBits() const { return *moodBits_; }
    const std::vector<std::uint64_t>& soundBits() const { return *soundBits_; }
    const BitSet& hasExtraNames() const { return *hasExtraNames_; }
    const std::vector<std::int32_t>& folderOfRow() const { return *folderOfRow_; }
    const std::vector<std::string>& folders() const { return folders_->folders; }
    const StringMap<std::int32_t>& folderIndexByPath() const { return folders_->indexByPath; }
    const std::string& text() const { return text_->text; }
    // The search text shared, for readers that must outlive this copy of the columns.
    std::shared_ptr<const Text> sharedText() const { return text_; }
    const std::vector<std::int64_t>& textStart() const { return text_->starts; }
    const std::vector<std::string>& tagNames() const { return tags_->names; }
    const std::vector<std::string>& tagFolded() const { return tags_->folded; }
    const StringMap<std::int32_t>& tagByName() const { return tags_->byName; }
    const std::vector<std::int64_t>& tagStart() const { return rowTags_->starts; }
    const std::vector<std::int32_t>& tagIDs() const { return rowTags_->ids; }
    const std::vector<std::int64_t>& tagRowStart() const { return tagIndex_->starts; }
    const std::vector<std::int32_t>& tagRows() const { return tagIndex_->rows; }
    const BitSet& tagEdited() const { return *tagEdited_; }
    bool hasTagEdits() const { return hasTagEdits_; }

private:
    struct Folders {
        std::vector<std::string> folders;
        StringMap<std::int32_t> indexByPath;
    };
    // Names, folded names and the name map grow together.
    struct TagNames {
        std::vector<std::string> names;
        std::vector<std::string> folded;
        StringMap<std::int32_t> byName;

        std::int32_t idFor(const std::string& name);
    };
    struct RowTags {
        std::vector<std::int64_t> starts;
        std::vector<std::int32_t> ids;
    };
    struct TagIndex {
        std::vector<std::int64_t> starts;  // tags + 1, or empty
        std::vector<std::int32_t> rows;
    };
    struct RowFacts;

    static std::size_t index(std::int64_t row) { return static_cast<std::size_t>(row); }
    void buildRows(const std::vector<SampleRecord>& records);
    static TagIndex invertedIndex(const RowTags& rowTags, std::size_t tagCount);
    template <class Column, class Value>
    static void store(CopyOnWrite<Column>& column, std::int64_t row, const Value& value);
    static void storeBit(CopyOnWrite<BitSet>& column, std::int64_t row, bool value);
    void scanText(std::string_view needle, BitSet& into) const;

    std::int64_t metadataRevision_ = 0;
    std::int64_t count_ = 0;
    std::int64_t libraryCount_ = 0;
    std::shared_ptr<const std::vector<std::int64_t>> ids_;
    std::shared_ptr<const std::vector<std::int64_t>> rootID_;
    CopyOnWrite<BitSet> hidden_, favorite_, used_, grabbed_;
    CopyOnWrite<std::vector<std::int32_t>> useCount_;
    CopyOnWrite<std::vector<double>> lastUsed_;
    CopyOnWrite<BitSet> played_;
    CopyOnWrite<std::vector<std::int32_t>> playCount_;
    CopyOnWrite<std::vector<double>> lastPlayed_;
    CopyOnWrite<BitSet> missing_;
    CopyOnWrite<std::vector<std::uint8_t>> categoryIndex_;
    CopyOnWrite<std::vector<std::uint64_t>> moodBits_, soundBits_;
    CopyOnWrite<BitSet> hasExtraNames_;
    std::shared_ptr<const std::vector<std::int32_t>> folderOfRow_;
    std::shared_ptr<const Folders> folders_;
    std::shared_ptr<const Text> text_;
    CopyOnWrite<TagNames> tags_;
    std::shared_ptr<const RowTags> rowTags_;
    std::shared_ptr<const TagIndex> tagIndex_;
    CopyOnWrite<std::unordered_map<std::int64_t, std::vector<std::int32_t>>> tagEdits_;
    CopyOnWrite<BitSet> tagEdited_;
    bool hasTagEdits_ = false;
};

}  // namespace velk
