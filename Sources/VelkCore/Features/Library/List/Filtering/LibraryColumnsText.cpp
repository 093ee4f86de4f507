// Folding and building of the search text.
#include <oneapi/tbb/parallel_for.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/bytestream.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Text/StringMap.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk {

namespace {

// Gathers the bits of all bytes and tests once at the end: every byte of a non-ASCII character in
// UTF-8 has the top bit set. An empty text counts as ASCII.
bool isASCII(std::string_view text) {
    unsigned char any = 0;
    for (const char c : text) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// Grows the output once and writes straight into it; the length never changes, since small and
// capital ASCII letters lie exactly 0x20 apart.
void appendLoweredASCII(std::string_view text, std::string& out) {
    const std::size_t at = out.size();
    out.resize(at + text.size());
    char* target = out.data() + at;
    for (const char c : text) *target++ = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

// Case folding, canonical decomposition and removal of combining marks, with
// no locale, so "Café" and "CAFE" read alike. Recomposed at the end so that
// scripts whose letters decompose without marks (Hangul) stay compact. Works
// on UTF-8 throughout: most texts are short, and conversions would dominate.
void appendFoldedUnicode(std::string_view text, std::string& out) {
    UErrorCode status = U_ZERO_ERROR;
    // Opened once per thread on first use, then kept for the thread's lifetime, so the many short
    // calls don't pay for opening it again.
    static thread_local std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> caseMap(
        ucasemap_open("", U_FOLD_CASE_DEFAULT, &status), &ucasemap_close);
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Each failure in this function falls back to the furthest form reached so far, here the plain
    // text, so a row never loses its text and stays searchable in that form.
    if (U_FAILURE(status) || !caseMap) {
        out.append(text);
        return;
    }
    // Folding may grow a text (ß → ss); at most threefold per code point.
    std::string folded(text.size() * 3 + 4, '\0');
    const int32_t foldedLength =
        ucasemap_utf8FoldCase(caseMap.get(), folded.data(), static_cast<int32_t>(folded.size()), text.data(),
                              static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        out.append(text);
        return;
    }
    folded.resize(static_cast<std::size_t>(foldedLength));

    std::string decomposed;
    icu::StringByteSink<std::string> decomposedSink(&decomposed);
    // Splits each accented letter into its base and its marks, because the loop below can only
    // drop marks that stand as code points of their own.
    nfd->normalizeUTF8(0, icu::StringPiece(folded.data(), foldedLength), decomposedSink, nullptr, status);
    if (U_FAILURE(status)) {
        out += folded;
        return;
    }
    std::string bare;
    bare.reserve(decomposed.size());
    const auto length = static_cast<int32_t>(decomposed.size());
    for (int32_t at = 0; at < length;) {
        const int32_t begin = at;
        UChar32 c = 0;
        // Moves `at` past one code point and gives a negative value for malformed bytes, which the
        // test below keeps rather than drops.
        U8_NEXT(decomposed.data(), at, length, c);
        // Drops nonspacing and enclosing marks only. "é" has become "e" plus U+0301, a nonspacing
        // mark, so just "e" is copied; spacing marks, which carry vowels in some scripts, remain.
        if (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0) continue;
        bare.append(decomposed, static_cast<std::size_t>(begin), static_cast<std::size_t>(at - begin));
    }
    // Skips the recomposition when nothing is left to join, the usual outcome once a Latin letter
    // has lost its accent.
    if (nfc->isNormalizedUTF8(bare, status) || U_FAILURE(status)) {
        out += bare;
        return;
    }
    status = U_ZERO_ERROR;
    std::string composed;
    icu::StringByteSink<std::string> composedSink(&composed);
    nfc->normalizeUTF8(0, bare, composedSink, nullptr, status);
    out += U_FAILURE(status) ? bare : composed;
}

// Short runs (one accented letter, mostly) repeat endlessly in a library:
// each thread remembers their folds.
void appendFoldedRun(std::string_view run, std::string& out) {
    // Measured in bytes, not characters: "é" takes 2, so runs of up to four such letters are
    // remembered.
    constexpr std::size_t shortRun = 8;
    constexpr std::size_t remembered = 4096;
    if (run.size() > shortRun) {
        appendFoldedUnicode(run, out);
        return;
    }
    static thread_local StringMap<std::string> folds;
    if (auto found = folds.find(run); found != folds.end()) {
        out += found->second;
        return;
    }
    // Folded into a string of its own because `out` already holds the text before this run, which
    // must not enter the cache.
    std::string folded;
    appendFoldedUnicode(run, folded);
    out += folded;
    // Empties the whole map at the limit instead of tracking which entries are old, so each thread
    // holds at most 4,096 folds.
    if (folds.size() >= remembered) folds.clear();
    folds.emplace(std::string(run), std::move(folded));
}

// The start is noted before anything is added. Name "Kick" and path "A/Kick" give "kick", 0,
// "a/kick", 0, which is 12 bytes, so the next row starts 12 later. A row has two or three parts,
// the third only when metadata has an entry for its id.
void appendRow(const SampleRecord& record, const LibraryColumns::Metadata& metadata, LibraryColumns::Text& into) {
    into.starts.push_back(static_cast<std::int64_t>(into.text.size()));
    LibraryColumns::appendFolded(record.name, into.text);
    into.text.push_back('\0');
    LibraryColumns::appendFolded(record.relPath, into.text);
    into.text.push_back('\0');
    if (metadata.empty()) return;
    if (auto found = metadata.find(record.id); found != metadata.end()) {
        LibraryColumns::appendFolded(found->second, into.text);
        into.text.push_back('\0');
    }
}

LibraryColumns::Text serialText(const SampleRecord* begin, const SampleRecord* end,
                                const LibraryColumns::Metadata& metadata, bool closed) {
    LibraryColumns::Text text;
    std::size_t bytes = 0;
    for (auto* record = begin; record != end; ++record) {
        // The 3 covers the closing 0 bytes of up to three parts. The sum is only a reservation:
        // folding can lengthen a text, and the string then simply grows.
        bytes += record->name.size() + record->relPath.size() + 3;
        if (!metadata.empty()) {
            if (auto found = metadata.find(record->id); found != metadata.end()) bytes += found->second.size();
        }
    }
    text.text.reserve(bytes);
    text.starts.reserve(static_cast<std::size_t>(end - begin) + 1);
    for (auto* record = begin; record != end; ++record) appendRow(*record, metadata, text);
    // The final offset gives the last row its end. A chunk must leave it out, or the joined list
    // would hold one start too many per chunk and every later row would be shifted.
    if (closed) text.starts.push_back(static_cast<std::int64_t>(text.text.size()));
    return text;
}

}  // namespace

void LibraryColumns::appendFolded(std::string_view text, std::string& out) {
    if (isASCII(text)) {
        appendLoweredASCII(text, out);
        return;
    }
    // Folding acts on each code point alone, and no ASCII letter composes
    // with anything but the marks this fold removes, so ASCII runs take the
    // fast road and only the other runs go through ICU.
    std::size_t at = 0;
    // Cuts the text into alternating runs: "Café 01" splits into "Caf", "é" and " 01" and comes
    // out as "cafe 01". Each run has at least one byte, so the loop always advances.
    while (at < text.size()) {
        std::size_t end = at;
        const bool ascii = static_cast<unsigned char>(text[at]) < 0x80;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) < 0x80) == ascii) ++end;
        const auto run = text.substr(at, end - at);
        if (ascii) appendLoweredASCII(run, out);
        else appendFoldedRun(run, out);
        at = end;
    }
}

// Uses the same folding as the row text, which a needle needs in order to match it byte for byte.
std::string LibraryColumns::fold(std::string_view text) {
    std::string folded;
    appendFolded(text, folded);
    std::erase(folded, '\0');
    return folded;
}

LibraryColumns::Text LibraryColumns::buildText(const std::vector<SampleRecord>& records, const Metadata& metadata) {
    const auto n = static_cast<std::int64_t>(records.size());
    // An empty library also ends here and gets the single start 0, so `starts` always has one
    // entry more than there are rows.
    if (n < parallelTextThreshold) return serialText(records.data(), records.data() + n, metadata, true);

    const std::int64_t workers = BoundedConcurrency::clampedWidth(BoundedConcurrency::activeProcessorCount());
    // Rounds up, so that no rows are left over: 16,385 records on 8 workers make chunks of 2,049,
    // the last holding 2,042. The number of chunks is then worked out anew, as rounding up can
    // leave fewer than there are workers.
    const std::int64_t chunk = (n + workers - 1) / workers;
    const std::int64_t chunks = (n + chunk - 1) / chunk;
    std::vector<Text> parts(static_cast<std::size_t>(chunks));
    tbb::parallel_for(std::int64_t{0}, chunks, HandOff::spread([&](std::int64_t c) {
        const auto begin = c * chunk;
        const auto end = std::min(n, begin + chunk);
        // Each task writes only its own element of a vector sized beforehand, so no lock is
        // needed, and joining by index keeps the row order whichever task ends first.
        parts[static_cast<std::size_t>(c)] = serialText(records.data() + begin, records.data() + end, metadata, false);
    }));

    Text text;
    std::size_t bytes = 0;
    for (const auto& part : parts) bytes += part.text.size();
    text.text.reserve(bytes);
    text.starts.reserve(records.size() + 1);
    for (const auto& part : parts) {
        const auto shift = static_cast<std::int64_t>(text.text.size());
        // Starts within a part count from that part's own beginning: after 100 bytes of earlier
        // parts, a start of 12 becomes 112. The shift has to be read before the part's text is
        // appended.
        for (const auto start : part.starts) text.starts.push_back(start + shift);
        text.text += part.text;
    }
    text.starts.push_back(static_cast<std::int64_t>(text.text.size()));
    return text;
}

}  // namespace velk
