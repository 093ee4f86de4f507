// Text search over the folded row text and the tag names.
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/Model/Vocabulary/NameVocabulary.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk {

namespace {

// Raw views handed to the scan routines; each worker writes only the output
// words of its own 64-row blocks.
struct TextScanBuffers {
    const unsigned char* text;
    // Row r owns the bytes from starts[r] up to, not including, starts[r + 1], so this array needs
    // one entry more than there are rows.
    const std::int64_t* starts;
    const unsigned char* needle;
    std::size_t length;
    // One bit per row: row 70 is bit 6 of word 1.
    std::uint64_t* words;
};

typedef unsigned char Bytes16 __attribute__((vector_size(16)));

// The copy makes a load valid at any address, which the second load in scanMultiByte needs because
// it begins length - 1 bytes further on.
inline Bytes16 load16(const unsigned char* at) {
    Bytes16 block;
    std::memcpy(&block, at, sizeof block);
    return block;
}

// Marks the row holding text offset `at` and returns where the next row
// starts; the rest of a matched row is never scanned.
inline std::int64_t markRow(const TextScanBuffers& b, std::int64_t at, std::int64_t& row) {
    while (at >= b.starts[row + 1]) ++row;
    b.words[row >> 6] |= std::uint64_t{1} << (row & 63);
    // Row only moves forward, so callers must report hits in ascending text order.
    ++row;
    return b.starts[row];
}

// Each hit moves the search on to the start of the next row, so a row full of the byte still costs
// one memchr call.
void scanSingleByte(const TextScanBuffers& b, std::int64_t first, std::int64_t last) {
    std::int64_t row = first;
    std::int64_t at = b.starts[first];
    const std::int64_t end = b.starts[last];
    while (at < end) {
        const void* hit = std::memchr(b.text + at, b.needle[0], static_cast<std::size_t>(end - at));
        if (hit == nullptr) return;
        at = markRow(b, static_cast<const unsigned char*>(hit) - b.text, row);
    }
}

// Rest of the needle at a position whose first and last bytes already match.
inline bool middleMatches(const TextScanBuffers& b, std::int64_t at) {
    // Needs a needle of at least two bytes, since length - 2 would wrap below that; scanRows sends
    // single bytes elsewhere.
    switch (b.length) {
        case 2: return true;
        case 3: return b.text[at + 1] == b.needle[1];
        case 4: return b.text[at + 1] == b.needle[1] && b.text[at + 2] == b.needle[2];
        default: return std::memcmp(b.text + at + 1, b.needle + 1, b.length - 2) == 0;
    }
}

// The first passing candidate of one 8-byte half of a block's mask, or -1.
inline std::int64_t firstMatch(const TextScanBuffers& b, std::uint64_t mask, std::int64_t base) {
    while (mask != 0) {
        // Every matching lane is a full 0xFF byte, so the lowest set bit divided by 8 is its
        // position. With 0xFF in bytes 2 and 5, countr_zero gives 16 and lane 2; once that byte is
        // cleared it gives 40 and lane 5.
        const int lane = std::countr_zero(mask) >> 3;
        const std::int64_t at = base + lane;
        if (middleMatches(b, at)) return at;
        mask &= ~(std::uint64_t{0xFF} << (lane * 8));
    }
    return -1;
}

// Compares 16 positions at once against the needle's first and last bytes
// and tests the full needle only where both agree.
void scanMultiByte(const TextScanBuffers& b, std::int64_t first, std::int64_t last) {
    // Signed, so that end - length can go below zero for a text shorter than the needle, and then
    // neither loop runs.
    const auto length = static_cast<std::int64_t>(b.length);
    const std::int64_t end = b.starts[last];
    const Bytes16 head = Bytes16{} + b.needle[0];
    const Bytes16 tail = Bytes16{} + b.needle[length - 1];
    std::int64_t row = first;
    std::int64_t at = b.starts[first];
    // The second load reads up to at + length + 14, which this bound keeps below end. With length
    // 4 and end 100, the last block starts at 81.
    while (at <= end - (length - 1) - 16) {
        const auto both = (load16(b.text + at) == head) & (load16(b.text + at + length - 1) == tail);
        std::uint64_t low, high;
        std::memcpy(&low, &both, 8);
        std::memcpy(&high, reinterpret_cast<const unsigned char*>(&both) + 8, 8);
        // The low half goes first so that the hit is the earliest in the block; taking a later one
        // would move row past an earlier row that also matches.
        std::int64_t hit = firstMatch(b, low, at);
        if (hit < 0) hit = firstMatch(b, high, at + 8);
        // After a hit the scan resumes at the next row's start, which may lie inside the same 16
        // bytes, so those are compared again.
        at = hit < 0 ? at + 16 : markRow(b, hit, row);
    }
    // Takes the positions too close to the end for a full block; with length 4 and end 100 it goes
    // on up to 96.
    while (at <= end - length) {
        if (b.text[at] == b.needle[0] && b.text[at + length - 1] == b.needle[length - 1] && middleMatches(b, at)) {
            at = markRow(b, at, row);
        } else {
            ++at;
        }
    }
}

// Which category codes have a display name containing the folded needle.
std::array<bool, 256> categoriesContaining(std::string_view needle) {
    std::array<bool, 256> codes{};
    for (const auto& [name, position] : SoundVocabulary::position()) {
        // Codes 254 and 255 therefore stay false, and a row with one of them is not matched by its
        // category here.
        if (position < 0 || position > 253) continue;
        // The name is folded here because the needle arrives folded; without it a capital letter
        // in a display name would never match.
        if (LibraryColumns::fold(SoundCategories::displayName(name)).find(needle) != std::string::npos)
            codes[static_cast<std::size_t>(position)] = true;
    }
    return codes;
}

void scanRows(const TextScanBuffers& b, std::int64_t first, std::int64_t last) {
    // A share clipped to the row count can be empty.
    if (first >= last) return;
    if (b.length == 1) scanSingleByte(b, first, last);
    else scanMultiByte(b, first, last);
}

}  // namespace

// Sets bits in `into` and clears none. The needle must not be empty, since scanMultiByte reads its
// last byte, and `into` must cover count_ rows.
void LibraryColumns::scanText(std::string_view needle, BitSet& into) const {
    const Text& text = *text_;
    if (text.text.empty()) return;
    const TextScanBuffers buffers{reinterpret_cast<const unsigned char*>(text.text.data()), text.starts.data(),
                                  reinterpret_cast<const unsigned char*>(needle.data()), needle.size(),
                                  into.words.data()};
    if (count_ < concurrentThreshold) {
        scanRows(buffers, 0, count_);
        return;
    }
    // Shares are whole 64-row blocks, so no two workers write one word.
    const std::int64_t words = (count_ + 63) / 64;
    // One worker per started wordsPerScanWorker words, but no more than there are active
    // processors and at least one.
    const std::int64_t workers = std::max<std::int64_t>(
        1, std::min<std::int64_t>(BoundedConcurrency::activeProcessorCount(),
                                  (words + wordsPerScanWorker - 1) / wordsPerScanWorker));
    // Rounded up so that the shares cover all words. 1000 rows are 16 words; with 3 workers the
    // chunk is 6, giving rows 0 to 383, 384 to 767 and 768 to 999, the last end clipped from 1152.
    const std::int64_t chunk = (words + workers - 1) / workers;
    tbb::parallel_for(std::int64_t{0}, workers, HandOff::spread([&](std::int64_t worker) {
        scanRows(buffers, std::min(worker * chunk * 64, count_), std::min((worker + 1) * chunk * 64, count_));
    }));
}

// A row matches when its text, its category's display name or one of its tags contains the needle;
// the three passes add to the same bits. The needle is compared as given, so it must be folded
// already.
BitSet LibraryColumns::rowsWithText(std::string_view needle) const {
    BitSet rows(count_, false);
    if (needle.empty() || count_ == 0) return rows;
    scanText(needle, rows);
    // A word search without the listening model still finds a category's sounds.
    const std::array<bool, 256> categories = categoriesContaining(needle);
    // The pass over all rows is skipped when no category name matches.
    if (std::find(categories.begin(), categories.end(), true) != categories.end()) {
        const std::vector<std::uint8_t>& codes = *categoryIndex_;
        for (std::int64_t row = 0; row < count_; ++row)
            if (categories[codes[static_cast<std::size_t>(row)]]) rows[row] = true;
    }
    const Flags tags = tagIDsContaining(needle);
    if (std::find(tags.begin(), tags.end(), 1) != tags.end()) markRowsMatchingTags(tags, rows);
    return rows;
}

LibraryColumns::Flags LibraryColumns::tagIDsContaining(std::string_view needle) const {
    const auto& folded = tags_->folded;
    Flags flags(folded.size(), 0);
    // An empty string is found in every name, so without this return every tag would be flagged.
    if (needle.empty()) return flags;
    for (std::size_t id = 0; id < folded.size(); ++id) {
        flags[id] = folded[id].find(needle) != std::string::npos ? 1 : 0;
    }
    return flags;
}

// Compares the written names, so Kick and kick are both flagged if they have separate ids.
LibraryColumns::Flags LibraryColumns::tagIDsEqualTo(std::string_view name) const {
    const auto& names = tags_->names;
    Flags flags(names.size(), 0);
    for (std::size_t id = 0; id < names.size(); ++id) flags[id] = UnicodeText::equalIgnoringCase(names[id], name) ? 1 : 0;
    return flags;
}

// A plain comparison of leading characters: Kit also flags Kits/Snare, while Kit/ does not. An
// empty prefix flags every folder.
LibraryColumns::Flags LibraryColumns::folderIDsUnder(std::string_view prefix) const {
    const auto& folders = folders_->folders;
    Flags flags(folders.size(), 0);
    for (std::size_t i = 0; i < folders.size(); ++i) flags[i] = folders[i].starts_with(prefix) ? 1 : 0;
    return flags;
}

// Only adds rows, so it can follow other passes over the same bits. Unedited rows come from the
// index, edited ones from their current tag list.
void LibraryColumns::markRowsMatchingTags(const Flags& matches, BitSet& into) const {
    const TagIndex& index = *tagIndex_;
    const BitSet& edited = *tagEdited_;
    // The last entry of starts only closes the last tag's range, hence the - 1, which would wrap
    // on an empty array.
    const std::size_t indexed = index.starts.empty() ? 0 : std::min(matches.size(), index.starts.size() - 1);
    for (std::size_t id = 0; id < indexed; ++id) {
        if (!matches[id]) continue;
        for (auto at = index.starts[id]; at < index.starts[id + 1]; ++at) {
            const std::int32_t row = index.rows[static_cast<std::size_t>(at)];
            // The index still holds the tags from before the edit, so using it here could mark a
            // row whose tag has been removed.
            if (hasTagEdits_ && edited[row]) continue;
            into[row] = true;
        }
    }
    if (!hasTagEdits_) return;
    for (const auto& [row, ids] : *tagEdits_) {
        const bool any = std::any_of(ids.begin(), ids.end(), [&](std::int32_t id) {
            // A negative id becomes a huge value in the cast and fails the range check as well.
            return static_cast<std::size_t>(id) < matches.size() && matches[static_cast<std::size_t>(id)];
        });
        if (any) into[row] = true;
    }
}

}  // namespace velk
