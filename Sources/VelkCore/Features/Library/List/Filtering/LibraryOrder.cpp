/*
 * Sorts row numbers by one or more keys and cuts a finished order down to a filtered set. The key
 * function turns a sort column into either a list of numbers or a text key, make sorts a range of
 * rows with such keys, and keep then picks the rows of a filter without sorting again. Every key
 * is indexed by row number, so table and columns must describe the same rows. A text key holds
 * views into shared storage: the folded bytes, a start and end per row, and a packed head of the
 * first bytes.
 */
#include "VelkCore/Features/Library/List/Filtering/LibraryOrder.hpp"

#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk::LibraryOrder {

namespace {

// Keys are indexed without bounds checks during a sort, so a mismatch ends the process before the
// sort can start.
[[noreturn]] void orderContractFailure(const char* what) {
    std::fprintf(stderr, "LibraryOrder: %s\n", what);
    std::abort();
}

inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Not-a-number sorts with the smallest values, so the comparison stays a
// strict weak order whatever the column holds.
inline int compareNumbers(double a, double b) {
    // Gives -1, 0 or 1. Ascending, the values 1, not-a-number and minus infinity come out as
    // not-a-number, minus infinity, 1.
    if (a < b) return -1;
    if (b < a) return 1;
    const bool nanA = std::isnan(a), nanB = std::isnan(b);
    // Neither value is smaller, so they are equal numbers, or at least one is not a number. The
    // same answer from both tests means a tie.
    if (nanA == nanB) return 0;
    return nanA ? -1 : 1;
}

// Ties go to the lower row in either direction, so no two rows are ever
// equal and every sort of the same rows gives the same list.
inline bool before(int c, bool descending, std::int32_t a, std::int32_t b) {
    // The direction flips the key but not the tie. Values 5, 5, 7 in rows 0, 1, 2 sort descending
    // as rows 2, 0, 1.
    if (c != 0) return descending ? c > 0 : c < 0;
    return a < b;
}

// Sorts the rows: one stable sort for small lists, else stable-sorted
// chunks on the workers, merged pairwise in passes.
template <class Less>
void sortRows(std::vector<std::int32_t>& rows, Less less, int workers) {
    // `less` must be callable from several threads at once and must not change anything it reads.
    const std::size_t n = rows.size();
    if (static_cast<std::int64_t>(n) < parallelThreshold) {
        std::stable_sort(rows.begin(), rows.end(), less);
        return;
    }
    const auto width = static_cast<std::size_t>(
        BoundedConcurrency::clampedWidth(workers > 0 ? workers : BoundedConcurrency::activeProcessorCount()));
    // Rounded up, so there are no more chunks than workers. Ten rows on four workers give chunks
    // of 3: 0-3, 3-6, 6-9 and 9-10. Rounding down would give chunks of 2 and a fifth run.
    const std::size_t chunk = (n + width - 1) / width;
    struct Run {
        std::size_t begin, end;
    };
    std::vector<Run> runs;
    for (std::size_t begin = 0; begin < n; begin += chunk) runs.push_back({begin, std::min(n, begin + chunk)});
    // The runs do not overlap, so the tasks write to separate parts of `rows` and need no lock.
    tbb::parallel_for(std::size_t{0}, runs.size(), HandOff::spread([&](std::size_t i) {
        std::stable_sort(rows.begin() + static_cast<std::ptrdiff_t>(runs[i].begin),
                         rows.begin() + static_cast<std::ptrdiff_t>(runs[i].end), less);
    }));
    // Each pass reads `rows` and writes `merged`, because std::merge cannot write over its own
    // input.
    std::vector<std::int32_t> merged(n);
    // The number of runs halves, rounded up, in each pass: five become three, then two, then one.
    while (runs.size() > 1) {
        // Pair p merges runs 2p and 2p + 1; an odd last run is copied as it is.
        const std::size_t tasks = (runs.size() + 1) / 2;
        tbb::parallel_for(std::size_t{0}, tasks, HandOff::spread([&](std::size_t p) {
            const Run& first = runs[2 * p];
            const auto at = [&](std::size_t offset) { return rows.begin() + static_cast<std::ptrdiff_t>(offset); };
            const auto out = merged.begin() + static_cast<std::ptrdiff_t>(first.begin);
            // The copy cannot be skipped: the buffers are swapped after the pass, and the range
            // would otherwise hold leftovers of an earlier one.
            if (2 * p + 1 == runs.size()) {
                std::copy(at(first.begin), at(first.end), out);
                return;
            }
            const Run& second = runs[2 * p + 1];
            std::merge(at(first.begin), at(first.end), at(second.begin), at(second.end), out, less);
        }));
        std::vector<Run> next;
        for (std::size_t p = 0; p < tasks; ++p) {
            // A pair is adjacent, so the merged run reaches from the start of the first to the end
            // of the second; an odd last run keeps its bounds.
            next.push_back({runs[2 * p].begin, 2 * p + 1 < runs.size() ? runs[2 * p + 1].end : runs[2 * p].end});
        }
        runs = std::move(next);
        // After the swap `rows` holds the newest pass, so the result is in place when the loop
        // ends, and the old contents serve as scratch space.
        rows.swap(merged);
    }
}

// Both rows must lie within the key; make checks that with keyCount before it sorts.
int compareKey(const Key& key, std::int32_t a, std::int32_t b) {
    if (const auto* numbers = std::get_if<Numbers>(&key)) {
        return compareNumbers((*numbers)[static_cast<std::size_t>(a)], (*numbers)[static_cast<std::size_t>(b)]);
    }
    return std::get<Text>(key).compare(a, b);
}

std::int64_t keyCount(const Key& key) {
    if (const auto* numbers = std::get_if<Numbers>(&key)) return static_cast<std::int64_t>(numbers->size());
    return std::get<Text>(key).count();
}

// One value per record in table order, which makes the position in the list the row number. Whole
// numbers up to 2^53 stay exact as doubles.
template <class Value>
Key numbersOf(const SampleTable& table, Value&& value) {
    Numbers numbers;
    numbers.reserve(static_cast<std::size_t>(table.count()));
    for (const SampleRecord& record : table.records()) numbers.push_back(static_cast<double>(value(record)));
    return numbers;
}

// Appends the folded text without 0 bytes, which the comparison never expects.
void appendSortText(std::string_view text, std::string& bytes) {
    // Zero bytes are removed from the newly added part alone, so the starts and ends already
    // recorded for earlier rows stay correct.
    const std::size_t at = bytes.size();
    LibraryColumns::appendFolded(text, bytes);
    bytes.erase(std::remove(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), '\0'), bytes.end());
}

// Ends are read after the append, because folding and the removal of zero bytes can change the
// length. Texts "ab", "" and "c" give starts 0, 2, 2 and ends 2, 2, 3. A temporary string from
// `value` lives until the append returns, which is long enough since the bytes are copied.
template <class Value>
Key textsOf(const SampleTable& table, Value&& value) {
    std::string bytes;
    std::vector<std::int64_t> starts, ends;
    starts.reserve(static_cast<std::size_t>(table.count()));
    ends.reserve(static_cast<std::size_t>(table.count()));
    for (const SampleRecord& record : table.records()) {
        starts.push_back(static_cast<std::int64_t>(bytes.size()));
        appendSortText(value(record), bytes);
        ends.push_back(static_cast<std::int64_t>(bytes.size()));
    }
    return Text(std::move(bytes), std::move(starts), std::move(ends));
}

}  // namespace

// What a text key's views point into. It lives on the heap behind a shared pointer, so the views
// stay valid when the key is moved. `bytes` and `starts` are filled when the key owns its text,
// `borrowed` when it shares the text of the columns; `ends` and `heads` are built in both cases.
struct Text::Storage {
    std::string bytes;
    std::vector<std::int64_t> starts, ends;
    std::vector<std::uint64_t> heads;
    std::shared_ptr<const LibraryColumns::Text> borrowed;
};

namespace {

// Packs the first eight bytes with the first one highest, so comparing two heads as integers
// compares the texts byte by byte. "ab" becomes 0x6162000000000000, and the zero padding puts a
// shorter text before a longer one that starts with it. Equal heads say nothing about later bytes.
std::uint64_t headOf(std::string_view text) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const auto byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        // Byte order would put "a10" before "a2", so a digit among these bytes gives 0, the same
        // as an empty text: no head to order by.
        if (isDigit(byte)) return 0;
        head = (head << 8) | byte;
    }
    return head;
}

}  // namespace

// The bytes and starts are passed in because they may belong to the storage or to the borrowed
// text. The three views are set before the loop, which reads each row's text through this object.
// The storage's vectors must not grow afterwards, or the spans would point to freed memory.
void Text::adopt(std::shared_ptr<Storage> storage, std::string_view bytes, std::span<const std::int64_t> starts) {
    bytes_ = bytes;
    starts_ = starts;
    ends_ = storage->ends;
    storage->heads.resize(storage->ends.size());
    for (std::size_t row = 0; row < storage->ends.size(); ++row) {
        storage->heads[row] = headOf((*this)[static_cast<std::int64_t>(row)]);
    }
    heads_ = storage->heads;
    owner_ = std::move(storage);
}

// Row n is the n-th text. The texts are copied in folded form, so the caller's strings need not
// outlive the key.
Text::Text(const std::vector<std::string>& texts) {
    std::string bytes;
    std::vector<std::int64_t> starts, ends;
    starts.reserve(texts.size());
    ends.reserve(texts.size());
    for (const auto& text : texts) {
        starts.push_back(static_cast<std::int64_t>(bytes.size()));
        appendSortText(text, bytes);
        ends.push_back(static_cast<std::int64_t>(bytes.size()));
    }
    *this = Text(std::move(bytes), std::move(starts), std::move(ends));
}

Text::Text(std::string bytes, std::vector<std::int64_t> starts, std::vector<std::int64_t> ends) {
    if (starts.size() != ends.size()) orderContractFailure("text starts and ends differ in count");
    auto storage = std::make_shared<Storage>();
    storage->bytes = std::move(bytes);
    storage->starts = std::move(starts);
    storage->ends = std::move(ends);
    // The view is taken once the string lies in its final place. A short string can keep its
    // characters inside the object itself, so a view taken before the move could dangle.
    const std::string_view view = storage->bytes;
    const std::span<const std::int64_t> rowStarts = storage->starts;
    adopt(std::move(storage), view, rowStarts);
}

// Uses the folded text of the columns without copying it, and works out just the ends and heads.
// The shared pointer keeps that text alive even if the columns go first.
Text::Text(const LibraryColumns& columns) {
    auto storage = std::make_shared<Storage>();
    storage->borrowed = columns.sharedText();
    const std::string& text = storage->borrowed->text;
    const auto count = static_cast<std::size_t>(columns.count());
    storage->ends.reserve(count);
    for (std::size_t row = 0; row < count; ++row) {
        const auto start = static_cast<std::size_t>(storage->borrowed->starts[row]);
        // A row's text runs to the next zero byte, or to the end of the whole text if there is
        // none. In "kick", zero, "snare", zero, the row starting at 5 ends at 10.
        const void* zero = std::memchr(text.data() + start, 0, text.size() - start);
        storage->ends.push_back(zero ? static_cast<const char*>(zero) - text.data()
                                     : static_cast<std::int64_t>(text.size()));
    }
    // Cut to one start per row, to match the ends.
    const std::span<const std::int64_t> rowStarts = std::span<const std::int64_t>(storage->borrowed->starts).first(count);
    adopt(std::move(storage), text, rowStarts);
}

// Compares byte by byte, but takes a run of digits as one number, so "kick2" comes before
// "kick10". Case is not evened out here; the keys pass text that is already folded. Two different
// texts can compare equal, such as "a01" and "a1", and make then falls back on the row number.
int compareNatural(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    const std::size_t na = a.size(), nb = b.size();
    while (i < na && j < nb) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[j]);
        // A digit against anything else is settled by the bytes; the number comparison needs a
        // digit run on both sides.
        if (!isDigit(x) || !isDigit(y)) {
            if (x != y) return x < y ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        std::size_t endA = i, endB = j;
        while (endA < na && isDigit(static_cast<unsigned char>(a[endA]))) ++endA;
        while (endB < nb && isDigit(static_cast<unsigned char>(b[endB]))) ++endB;
        // Leading zeros do not count, but a run keeps its last digit.
        while (i + 1 < endA && a[i] == '0') ++i;
        while (j + 1 < endB && b[j] == '0') ++j;
        // Without leading zeros the longer run is the larger number, and runs of equal length
        // order like their bytes. Nothing is converted to an integer, so a run of any length
        // cannot overflow. "007" shrinks to "7" and "000" to "0".
        const std::size_t lengthA = endA - i, lengthB = endB - j;
        if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
        if (const int c = std::memcmp(a.data() + i, b.data() + j, lengthA); c != 0) return c < 0 ? -1 : 1;
        i = endA;
        j = endB;
    }
    // At least one text is used up here. The one that ended first is the smaller, so "kick"
    // precedes "kick 2".
    if (i == na && j == nb) return 0;
    return i == na ? -1 : 1;
}

Key textKey(const std::vector<std::string>& texts) { return Text(texts); }
Key numberKey(std::vector<double> numbers) { return numbers; }
Key nameKey(const LibraryColumns& columns) { return Text(columns); }

// Stores each distinct folder text once and lets all rows of that folder share its start and end,
// which saves folding the same path for every row.
Key folderKey(const LibraryColumns& columns, const SampleTable& table) {
    const auto count = static_cast<std::size_t>(columns.count());
    if (table.count() != columns.count()) orderContractFailure("table and columns differ in rows");
    std::string bytes;
    std::vector<std::int64_t> folderStart, folderEnd;
    for (const std::string& folder : columns.folders()) {
        folderStart.push_back(static_cast<std::int64_t>(bytes.size()));
        // Drops the closing "/", so "drums/kicks/" sorts as "drums/kicks". The test for an empty
        // folder keeps size() - 1 from wrapping around.
        appendSortText(std::string_view(folder).substr(0, folder.empty() ? 0 : folder.size() - 1), bytes);
        folderEnd.push_back(static_cast<std::int64_t>(bytes.size()));
    }
    // Files lying directly in an added folder: "/" in the folder column.
    const auto top = columns.folderIndexByPath().find(std::string_view("/"));
    // Folder numbers index a vector and so are not negative; -1 therefore matches no row when no
    // such folder exists.
    const std::int32_t topIndex = top == columns.folderIndexByPath().end() ? -1 : top->second;
    std::unordered_map<std::int64_t, std::pair<std::int64_t, std::int64_t>> rootNames;

    std::vector<std::int64_t> starts(count), ends(count);
    const auto& folderOfRow = columns.folderOfRow();
    for (std::size_t row = 0; row < count; ++row) {
        const std::int32_t folder = folderOfRow[row];
        if (folder != topIndex) {
            starts[row] = folderStart[static_cast<std::size_t>(folder)];
            ends[row] = folderEnd[static_cast<std::size_t>(folder)];
            continue;
        }
        const SampleRecord& record = *table.recordAt(static_cast<std::int64_t>(row));
        // Rows at the top of a root sort by the folder text of their record. The first such row of
        // a root adds the text, and later rows with the same root id reuse it. Positions are kept
        // as offsets, which stay valid while `bytes` grows.
        auto [name, isNew] = rootNames.try_emplace(record.rootID);
        if (isNew) {
            name->second.first = static_cast<std::int64_t>(bytes.size());
            appendSortText(record.folderText(), bytes);
            name->second.second = static_cast<std::int64_t>(bytes.size());
        }
        starts[row] = name->second.first;
        ends[row] = name->second.second;
    }
    return Text(std::move(bytes), std::move(starts), std::move(ends));
}

// Sorting by name needs the columns alone; the other sort columns read the table's records, folder
// just for rows at the top of a root.
Key key(const SampleTable& table, const LibraryColumns& columns, const LibrarySortChoice& sort) {
    using Column = LibrarySortChoice::Column;
    switch (sort.column) {
        case Column::name: return nameKey(columns);
        case Column::length: return numbersOf(table, [](const SampleRecord& r) { return r.duration; });
        case Column::bpm: return numbersOf(table, [](const SampleRecord& r) { return r.bpmSort(); });
        case Column::key: return textsOf(table, [](const SampleRecord& r) { return r.keySort(); });
        case Column::level: return numbersOf(table, [](const SampleRecord& r) { return r.levelSort(); });
        case Column::bright: return numbersOf(table, [](const SampleRecord& r) { return r.brightnessSort(); });
        case Column::category: return textsOf(table, [](const SampleRecord& r) { return r.categorySort(); });
        case Column::mood: return textsOf(table, [](const SampleRecord& r) { return r.moodText(); });
        case Column::cues: return numbersOf(table, [](const SampleRecord& r) { return r.cueCount; });
        case Column::uses: return numbersOf(table, [](const SampleRecord& r) { return r.useCount; });
        case Column::plays: return numbersOf(table, [](const SampleRecord& r) { return r.playCount; });
        case Column::lastPlayed: return numbersOf(table, [](const SampleRecord& r) { return r.lastPlayedSort(); });
        case Column::tags: return textsOf(table, [](const SampleRecord& r) { return r.tagsText(); });
        case Column::folder: return folderKey(columns, table);
        case Column::format: return textsOf(table, [](const SampleRecord& r) { return r.formatText(); });
        case Column::rate: return numbersOf(table, [](const SampleRecord& r) { return r.sampleRate; });
        case Column::channels: return numbersOf(table, [](const SampleRecord& r) { return r.channels; });
        case Column::size: return numbersOf(table, [](const SampleRecord& r) { return r.size; });
        case Column::modified: return numbersOf(table, [](const SampleRecord& r) { return r.mtime; });
    }
    // Reached by a column value outside the enumerators, which then sorts by name.
    return nameKey(columns);
}

std::vector<bool> descending(const LibrarySortChoice& sort) { return {!sort.ascending}; }

// Sorts the rows from `lower` up to but not including `upper`. Keys are indexed by the row itself
// and not by its distance from `lower`, so the range 100 to 150 needs keys of at least 150 values.
std::vector<std::int32_t> make(std::int32_t lower, std::int32_t upper, const std::vector<Key>& keys,
                               const std::vector<bool>& descending, int workers) {
    if (upper <= lower) return {};
    std::vector<std::int32_t> rows(static_cast<std::size_t>(upper - lower));
    std::iota(rows.begin(), rows.end(), lower);
    // With one row or no key the ascending rows are already the answer, and the checks below are
    // not made.
    if (rows.size() == 1 || keys.empty()) return rows;
    if (descending.size() != keys.size()) orderContractFailure("one direction per key is needed");
    for (const Key& key : keys) {
        if (keyCount(key) < upper || lower < 0) orderContractFailure("a key has no value for a row of the range");
    }
    // With a single key its kind is looked up once, outside the comparison, and not again for each
    // pair of rows.
    if (keys.size() == 1) {
        const bool down = descending.front();
        if (const auto* numbers = std::get_if<Numbers>(&keys.front())) {
            const double* values = numbers->data();
            sortRows(rows, [values, down](std::int32_t a, std::int32_t b) {
                return before(compareNumbers(values[a], values[b]), down, a, b);
            }, workers);
        } else {
            const Text& text = std::get<Text>(keys.front());
            sortRows(rows, [&text, down](std::int32_t a, std::int32_t b) {
                return before(text.compare(a, b), down, a, b);
            }, workers);
        }
        return rows;
    }
    // The first key that tells two rows apart decides, in its own direction. If none does, the
    // lower row goes first, which keeps the order total.
    sortRows(rows, [&](std::int32_t a, std::int32_t b) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (const int c = compareKey(keys[k], a, b); c != 0) return descending[k] ? c > 0 : c < 0;
        }
        return a < b;
    }, workers);
    return rows;
}

std::vector<std::int32_t> make(const SampleTable& table, const LibraryColumns& columns, const LibrarySortChoice& sort) {
    if (table.count() != columns.count()) orderContractFailure("table and columns differ in rows");
    // Checked before the cast below, which would otherwise cut off the count.
    if (columns.count() > std::numeric_limits<std::int32_t>::max()) orderContractFailure("too many rows");
    return make(0, static_cast<std::int32_t>(columns.count()), {key(table, columns, sort)}, descending(sort));
}

// Walks the order once and keeps the rows that are set: order 4, 1, 3, 0 with rows 0, 3 and 4 set
// gives 4, 3, 0. Row numbers outside the set are skipped before the bit is read, and a set row
// that `order` lacks does not appear.
std::vector<std::int32_t> keep(const BitSet& rows, const std::vector<std::int32_t>& order) {
    std::vector<std::int32_t> kept;
    kept.reserve(static_cast<std::size_t>(rows.populationCount()));
    for (const std::int32_t row : order) {
        if (row >= 0 && row < rows.count && rows[row]) kept.push_back(row);
    }
    return kept;
}

}  // namespace velk::LibraryOrder
