// Folding and building of the search text.
#include <oneapi/tbb/parallel_for.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "VelkCore/Features/Library/Library/Filtering/LibraryColumns.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Text/ICUStrings.hpp"

namespace velk {

namespace {

// ORs all bytes together and tests once: every byte of a multi-byte UTF-8 character is 0x80 or
// above and leaves the top bit set. Empty text counts as ASCII.
bool isASCII(std::string_view text) {
    unsigned char any = 0;
    for (const char c : text) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// Case folding, canonical decomposition and removal of combining marks, with
// no locale, so "Café" and "CAFE" read alike. Recomposed at the end so that
// scripts whose letters decompose without marks (Hangul) stay compact.
std::string foldedUnicode(std::string_view text) {
    icu::UnicodeString unicode = icutext::toUnicode(text);
    unicode.foldCase(U_FOLD_CASE_DEFAULT);
    // ICU calls do nothing once the status holds a failure, so one check covers both lookups.
    // Without the normalizers the text is still case folded but keeps its marks.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return icutext::toUTF8(unicode);
    icu::UnicodeString decomposed = nfd->normalize(unicode, status);
    icu::UnicodeString bare;
    // Steps by code point, not by UTF-16 unit, so a surrogate pair is classified as one character.
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if ((U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK)) == 0) bare.append(c);
        i += U16_LENGTH(c);
    }
    icu::UnicodeString composed = nfc->normalize(bare, status);
    return icutext::toUTF8(U_FAILURE(status) ? bare : composed);
}

// Writes name, NUL, path, NUL and, if the record has metadata, that text and another NUL. The
// start is noted before anything is appended. "Kick" at "a/Kick.wav" without metadata adds 4 + 1 +
// 10 + 1 = 16 bytes.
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
        // The 3 covers up to three terminators. The sum is an estimate, since folding can change
        // the length of non-ASCII text; the string still grows if needed.
        bytes += record->name.size() + record->relPath.size() + 3;
        if (!metadata.empty()) {
            if (auto found = metadata.find(record->id); found != metadata.end()) bytes += found->second.size();
        }
    }
    text.text.reserve(bytes);
    text.starts.reserve(static_cast<std::size_t>(end - begin) + 1);
    for (auto* record = begin; record != end; ++record) appendRow(*record, metadata, text);
    // A closed text has one start past the last row, so row i spans starts[i] to starts[i + 1]
    // even for the last. Parts to be joined leave it out, as it would read as an extra row in the
    // middle.
    if (closed) text.starts.push_back(static_cast<std::int64_t>(text.text.size()));
    return text;
}

}  // namespace

void LibraryColumns::appendFolded(std::string_view text, std::string& out) {
    if (isASCII(text)) {
        const std::size_t at = out.size();
        out.resize(at + text.size());
        char* target = out.data() + at;
        for (const char c : text) *target++ = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
        return;
    }
    out += foldedUnicode(text);
}

std::string LibraryColumns::fold(std::string_view text) {
    std::string folded;
    appendFolded(text, folded);
    // NUL ends each field in the built text, so a string without one cannot match across a field
    // border.
    std::erase(folded, '\0');
    return folded;
}

LibraryColumns::Text LibraryColumns::buildText(const std::vector<SampleRecord>& records, const Metadata& metadata) {
    const auto n = static_cast<std::int64_t>(records.size());
    if (n < parallelTextThreshold) return serialText(records.data(), records.data() + n, metadata, true);

    const std::int64_t workers = BoundedConcurrency::clampedWidth(BoundedConcurrency::activeProcessorCount());
    // Both divisions round up. 10 records on 4 workers give chunks of 3, and 4 chunks with 1
    // record in the last; 9 records give only 3 chunks, so none is empty.
    const std::int64_t chunk = (n + workers - 1) / workers;
    const std::int64_t chunks = (n + chunk - 1) / chunk;
    std::vector<Text> parts(static_cast<std::size_t>(chunks));
    // Each task writes only its own slot of the presized vector, so no lock is needed; records and
    // metadata must not change meanwhile.
    tbb::parallel_for(std::int64_t{0}, chunks, [&](std::int64_t c) {
        const auto begin = c * chunk;
        const auto end = std::min(n, begin + chunk);
        parts[static_cast<std::size_t>(c)] = serialText(records.data() + begin, records.data() + end, metadata, false);
    });

    Text text;
    std::size_t bytes = 0;
    for (const auto& part : parts) bytes += part.text.size();
    text.text.reserve(bytes);
    text.starts.reserve(records.size() + 1);
    for (const auto& part : parts) {
        // Starts in a part count from its own beginning: after a first part of 40 bytes, starts 0
        // and 12 become 40 and 52. Joining in chunk order keeps rows in record order.
        const auto shift = static_cast<std::int64_t>(text.text.size());
        for (const auto start : part.starts) text.starts.push_back(start + shift);
        text.text += part.text;
    }
    text.starts.push_back(static_cast<std::int64_t>(text.text.size()));
    return text;
}

}  // namespace velk
