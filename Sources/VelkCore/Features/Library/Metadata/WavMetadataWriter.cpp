/*
 * Rewrites the INFO tags of a WAV file through a temporary copy and reads its genre back. Both
 * writers parse the file into chunks, build an appendix of new bytes and check its size, then hand
 * AtomicFileReplace a callback that copies, patches and verifies the temporary. The full write
 * gathers the old INFO entries into one new list at the end, while the genre-only path leaves the
 * old lists alone and adds another. Audio bytes keep their offset in both, so outdated lists that
 * sit before other chunks are renamed instead of removed. The parsed original stays open
 * throughout, as the source of the copy and the reference for verification.
 */
#include "VelkCore/Features/Library/Metadata/WavMetadataWriter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>

#include "VelkCore/Features/Music/Cues/WavChunkFile.hpp"
#include "VelkCore/Features/Music/Cues/WavCueWriter.hpp"
#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Support/Audio/ReadOnlyFile.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The largest even number a 32-bit size field can hold. It bounds the RIFF size, which is the file
// length less 8.
constexpr std::int64_t kMaxRiffSize = 0xFFFFFFFE;
// The audio bytes compared after a write: enough to catch a shifted or
// overwritten start without reading the whole recording.
constexpr std::int64_t kComparedAudioBytes = 4096;

using WavFile = WavChunkFile;

std::int64_t chunkEnd(const WavChunk& c) { return WavChunkFile::chunkEnd(c); }

// Visits the entries of an INFO list payload (type included) with their id,
// their text bytes (before the first zero) and all their bytes, pad included
// when present. An entry running past the list ends it.
void forEachEntry(std::span<const std::uint8_t> payload,
                  const std::function<void(std::string_view, std::span<const std::uint8_t>,
                                           std::span<const std::uint8_t>)>& visit) {
    // The first four bytes are the list type, so a payload shorter than 12 bytes has no entry to
    // visit.
    std::size_t at = 4;
    while (at + 8 <= payload.size()) {
        const std::string_view id(reinterpret_cast<const char*>(payload.data() + at), 4);
        const std::size_t size = le32(payload, std::int64_t(at) + 4);
        // Subtracting from the payload size, which the loop condition keeps from going below zero,
        // avoids a sum that a huge stored size could push past the range.
        if (size > payload.size() - at - 8) return;
        const auto value = payload.subspan(at + 8, size);
        // An odd-sized last entry may end the payload without its pad. A 5-byte value normally
        // gives 8 + 5 + 1 = 14 bytes here, but 13 when the pad is missing.
        const std::size_t whole = std::min(8 + size + (size & 1), payload.size() - at);
        const auto text = std::find(value.begin(), value.end(), std::uint8_t(0));
        visit(id, value.first(std::size_t(text - value.begin())), payload.subspan(at, whole));
        at += 8 + size + (size & 1);
    }
}

std::string asText(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// The stored size counts the terminating zero but not the pad. "Rain" is stored with size 5 and
// takes 8 + 5 + 1 = 14 bytes; "Birds" has size 6 and needs no pad, also 14. Ids are cut or filled
// with spaces to four bytes.
void appendEntry(Bytes& out, std::string_view id, std::string_view text) {
    for (std::size_t i = 0; i < 4; ++i) out.push_back(i < id.size() ? std::uint8_t(id[i]) : std::uint8_t(' '));
    appendLE32(out, std::uint32_t(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    if ((text.size() + 1) & 1) out.push_back(0);
}

// The size covers the "INFO" type as well, so an empty `entries` gives size 4 and a 12-byte chunk.
// `entries` must have even length, because no pad is added here.
Bytes listChunk(const Bytes& entries) {
    Bytes out{'L', 'I', 'S', 'T'};
    appendLE32(out, std::uint32_t(entries.size() + 4));
    out.insert(out.end(), {'I', 'N', 'F', 'O'});
    out.insert(out.end(), entries.begin(), entries.end());
    return out;
}

// Copies the first `copyLength` bytes of `source` to `temporary`, writes
// "JUNK" over each header in `neutralised`, the appendix at `copyLength` and
// the new RIFF size.
void prepareCopy(const WavFile& source, const fs::path& temporary, std::int64_t copyLength,
                 const std::vector<std::int64_t>& neutralised, const Bytes& appendix, FileSystemCalls& calls) {
    // O_EXCL makes the open fail when the name already exists, so another file is never
    // overwritten.
    OwnedFD out{::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0) throw PosixError("open", errno);
    calls.step("copy");
    copyFileBytes(source.file.fd(), out.fd, copyLength);
    calls.step("patch");
    static constexpr std::array<std::uint8_t, 4> junk{'J', 'U', 'N', 'K'};
    // Only the four id bytes change. The chunk's size and payload stay, so a reader still steps
    // over it to the same next header, and it no longer counts as an INFO list.
    for (std::int64_t header : neutralised) writeAt(out.fd, junk, header);
    writeAt(out.fd, appendix, copyLength);
    const std::int64_t newLength = copyLength + std::int64_t(appendix.size());
    if (::ftruncate(out.fd, newLength) != 0) throw PosixError("ftruncate", errno);
    Bytes size;
    // The RIFF size leaves out the first 8 bytes, the id and this field. The cast keeps the value
    // only because callers run requireRiffSize first.
    appendLE32(size, std::uint32_t(newLength - 8));
    writeAt(out.fd, size, 4);
    out.close();
}

// Must run before prepareCopy, whose 32-bit size field would wrap for a longer file.
void requireRiffSize(std::int64_t newLength) {
    if (newLength - 8 > kMaxRiffSize) throw CueWriteError::unsupported("file too large for RIFF");
}

// The last IGNR and IKEY texts over all INFO lists, in file order.
std::pair<std::string, std::string> lastGenreAndKeywords(const WavFile& wav) {
    std::string genre;
    std::string keywords;
    for (std::size_t i = 0; i < wav.chunks.size(); ++i) {
        if (!wav.isList(i, "INFO")) continue;
        const Bytes payload = wav.payload(wav.chunks[i]);
        forEachEntry(payload, [&](std::string_view id, auto text, auto) {
            // Later entries overwrite earlier ones, and a missing entry gives the same empty
            // string as an empty one.
            if (id == "IGNR") genre = asText(text);
            if (id == "IKEY") keywords = asText(text);
        });
    }
    return {genre, keywords};
}

std::string joinedKeywords(const std::vector<std::string>& keywords) {
    std::string joined;
    for (const auto& k : keywords) {
        // Comparing addresses singles out the first element even when it is empty: {"a", "b"}
        // gives "a; b", and {"", "b"} gives "; b".
        if (!joined.empty() || &k != &keywords.front()) joined += "; ";
        joined += k;
    }
    return joined;
}

// Parses the temporary afresh and compares it with the original, so mistakes in the appendix, the
// sizes or the renamed headers show before the swap. `category` must be the trimmed text that was
// written, as it is compared byte for byte; an empty one demands that no genre text remains.
void verifyWrite(const fs::path& temporary, const WavFile& original, const WavChunk& originalData,
                 const std::string& category, const std::vector<std::string>& keywords) {
    try {
        const WavFile written(temporary);
        if (written.length <= 11 || written.chunks.empty()) throw CueWriteError::verificationFailed();
        if (std::int64_t(le32(written.readAt(4, 4), 0)) != written.length - 8)
            throw CueWriteError::verificationFailed();
        const WavChunk* data = written.first(WavChunks::dataTag);
        // The same header position and size show that the audio was not moved or resized.
        if (!data || data->headerStart != originalData.headerStart || data->size != originalData.size)
            throw CueWriteError::verificationFailed();
        const WavChunk* fmt = written.first(WavChunks::fmtTag);
        const WavChunk* originalFmt = original.first(WavChunks::fmtTag);
        if (!fmt || !originalFmt || written.payload(*fmt) != original.payload(*originalFmt))
            throw CueWriteError::verificationFailed();
        const std::int64_t head = std::min(data->size, kComparedAudioBytes);
        if (written.readAt(data->dataStart, head) != original.readAt(originalData.dataStart, head))
            throw CueWriteError::verificationFailed();
        // The parsed chunks must reach the end of the file, with at most one byte left over after
        // the last one.
        if (chunkEnd(written.chunks.back()) < written.length - 1) throw CueWriteError::verificationFailed();
        const auto [genre, keywordText] = lastGenreAndKeywords(written);
        // Both sides are joined text split by the same rule, so a keyword that itself contains a
        // separator does not cause a false mismatch.
        if (genre != category ||
            FileMetadata::splitKeywords(keywordText) != FileMetadata::splitKeywords(joinedKeywords(keywords)))
            throw CueWriteError::verificationFailed();
    } catch (const CueWriteError&) {
        // A parsing error in the temporary also means a bad write, so it is reported the same way.
        // Exceptions of other types pass through unchanged.
        throw CueWriteError::verificationFailed();
    }
}

// Gives the extension without its dot, "wav" for "Take.WAV", or an empty string when there is
// none. The unsigned char parameter matters because std::tolower is undefined for negative values.
std::string lowercasedExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

}  // namespace

namespace WavMetadataWriter {

std::vector<std::uint8_t> infoChunk(const std::vector<WavInfoEntry>& entries) {
    Bytes body;
    for (const auto& e : entries) appendEntry(body, e.id, e.text);
    return listChunk(body);
}

std::optional<fs::path> write(const std::optional<std::string>& category, const std::vector<std::string>& keywords,
                              const fs::path& to, bool keepBackup, FileSystemCalls& calls) {
    return write(category, keywords, {}, {}, to, keepBackup, calls);
}

// The tags are replaced as a whole: a missing or blank category removes IGNR, and an empty keyword
// list removes IKEY. Other old entries survive unless `info` has one with the same id.
std::optional<fs::path> write(const std::optional<std::string>& category, const std::vector<std::string>& keywords,
                              const std::vector<WavInfoEntry>& info, const std::vector<Bytes>& extraChunks,
                              const fs::path& to, bool keepBackup, FileSystemCalls& calls) {
    const std::string ext = lowercasedExtension(to);
    if (ext != "wav" && ext != "wave") throw CueWriteError::unsupported("only WAV files can carry tags");
    std::error_code ec;
    // symlink_status looks at the link itself, where status would follow it to its target.
    if (fs::is_symlink(fs::symlink_status(to, ec)) && !ec)
        throw CueWriteError::unsupported(to.filename().string() + " is a link, so it was not changed.");

    const WavFile wav(to);
    const WavChunk& data = wav.requireWellFormed();

    // Old entries are carried byte for byte, so a text in another encoding
    // (Latin-1 from older tools) survives as it was.
    Bytes entries;
    for (std::size_t i = 0; i < wav.chunks.size(); ++i) {
        if (!wav.isList(i, "INFO")) continue;
        const Bytes payload = wav.payload(wav.chunks[i]);
        forEachEntry(payload, [&](std::string_view id, auto, std::span<const std::uint8_t> whole) {
            // Dropped even when no new value follows, which is how a tag gets removed.
            if (id == "IGNR" || id == "IKEY") return;
            if (std::any_of(info.begin(), info.end(), [&](const WavInfoEntry& e) { return e.id == id; })) return;
            entries.insert(entries.end(), whole.begin(), whole.end());
            if (whole.size() & 1) entries.push_back(0);  // the list's last entry lacked its pad byte
        });
    }
    // This trimmed text is both written and later verified, so the two must not be computed
    // differently.
    const std::string trimmed(UnicodeText::trimmingWhitespaces(category.value_or("")));
    if (!trimmed.empty()) appendEntry(entries, "IGNR", trimmed);
    if (!keywords.empty()) appendEntry(entries, "IKEY", joinedKeywords(keywords));
    for (const auto& e : info) appendEntry(entries, e.id, e.text);

    std::vector<std::string> extraIDs;
    for (const auto& chunk : extraChunks) {
        const auto id = std::span(chunk).first(std::min<std::size_t>(4, chunk.size()));
        // An id that is not valid UTF-8 is left out, so it marks no earlier chunk for replacement.
        if (UnicodeText::isValidUTF8(std::string_view(reinterpret_cast<const char*>(id.data()), id.size())))
            extraIDs.push_back(asText(id));
    }

    // Tags and extra chunks written earlier at the end are replaced, not piled up.
    std::size_t kept = wav.chunks.size();
    std::int64_t keepLength = wav.length;
    // Walks back from the end and stops at the first chunk that is neither an INFO list nor one of
    // the extra ids. For fmt, data, LIST with the list at 1000, `keepLength` becomes 1000 and
    // `kept` 2; for fmt, LIST, data nothing is cut.
    while (kept > 0) {
        const WavChunk& last = wav.chunks[kept - 1];
        const bool extra = std::find(extraIDs.begin(), extraIDs.end(), WavChunks::tagText(last.tag)) != extraIDs.end();
        if (!wav.isList(kept - 1, "INFO") && !extra) break;
        keepLength = last.headerStart;
        --kept;
    }
    // INFO lists in front of a kept chunk cannot be cut out without moving what follows, so their
    // headers are renamed. Their entries were already gathered above.
    std::vector<std::int64_t> neutralised;
    for (std::size_t i = 0; i < kept; ++i)
        if (wav.isList(i, "INFO")) neutralised.push_back(wav.chunks[i].headerStart);

    Bytes appendix;
    // The last kept chunk has an odd size and the file ends without its pad. The zero supplies it,
    // so that the next header starts where a reader looks for it.
    if (kept > 0 && keepLength < chunkEnd(wav.chunks[kept - 1])) appendix.push_back(0);
    for (const auto& chunk : extraChunks) appendix.insert(appendix.end(), chunk.begin(), chunk.end());
    // With no entries and no extra chunks no list is written, and the old lists just disappear.
    // Extra chunks alone still bring an empty INFO list after them.
    if (entries.size() > 0 || !extraChunks.empty()) {
        const Bytes list = listChunk(entries);
        appendix.insert(appendix.end(), list.begin(), list.end());
    }
    requireRiffSize(keepLength + std::int64_t(appendix.size()));

    // Both callbacks borrow locals of this call, including `wav`, whose descriptor the copy reads
    // from. They must not outlive it.
    return AtomicFileReplace::replace(
        to,
        [&](const fs::path& temporary) {
            prepareCopy(wav, temporary, std::min(keepLength, wav.length), neutralised, appendix, calls);
            calls.step("verify");
            verifyWrite(temporary, wav, data, trimmed, keywords);
        },
        [&]() -> std::optional<fs::path> {
            if (!keepBackup) return std::nullopt;
            calls.step("backup");
            return WavCueWriter::makeBackup(to);
        },
        calls);
}

}  // namespace WavMetadataWriter

namespace WavInfo {

void appendGenre(const std::string& genre, const fs::path& to, FileSystemCalls& calls) {
    std::string path = to.string();
    // access() fails for a regular file named with a trailing slash. A path of just "/" is kept.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    // New bytes go only into a copy, so the original's own write permission has to be asked for
    // explicitly.
    if (::access(path.c_str(), W_OK) != 0) throw CueWriteError::unsupported("the file cannot be written to");
    const WavFile wav(to);
    const WavChunk& data = wav.requireWellFormed();

    Bytes appendix;
    if (wav.length < chunkEnd(wav.chunks.back())) appendix.push_back(0);
    const Bytes list = WavMetadataWriter::infoChunk({{"IGNR", genre}});
    appendix.insert(appendix.end(), list.begin(), list.end());
    requireRiffSize(wav.length + std::int64_t(appendix.size()));

    // The whole file is copied and no header is renamed, so older INFO lists stay readable; no
    // backup callback is given.
    AtomicFileReplace::replace(
        to,
        [&](const fs::path& temporary) {
            prepareCopy(wav, temporary, wav.length, {}, appendix, calls);
            calls.step("verify");
            try {
                const WavFile written(temporary);
                const WavChunk* newData = written.first(WavChunks::dataTag);
                // genre() skips empty and non-UTF-8 texts, so a `genre` of that kind fails
                // verification.
                if (std::int64_t(le32(written.readAt(4, 4), 0)) != written.length - 8 || !newData ||
                    newData->size != data.size || WavInfo::genre(temporary) != genre)
                    throw CueWriteError::verificationFailed();
            } catch (const CueWriteError&) {
                throw CueWriteError::verificationFailed();
            }
        },
        {}, calls);
}

std::optional<std::string> genre(const fs::path& of) {
    try {
        const WavFile wav(of);
        for (std::size_t i = 0; i < wav.chunks.size(); ++i) {
            if (!wav.isList(i, "INFO")) continue;
            const Bytes payload = wav.payload(wav.chunks[i]);
            std::optional<std::string> found;
            forEachEntry(payload, [&](std::string_view id, std::span<const std::uint8_t> text, auto) {
                // Only the first IGNR of each list counts. If it is empty or not valid UTF-8, a
                // second one in the same list is ignored and the search goes on with the next
                // list.
                if (id == "IGNR" && !found) found = asText(text);
            });
            if (found && !found->empty() && UnicodeText::isValidUTF8(*found)) return found;
        }
    } catch (const std::exception& error) {
        // An unreadable file has no genre to keep.
        Log::goingPast(Log::storage(), "A file's genre could not be read", error);
    }
    return std::nullopt;
}

std::optional<std::string> category(const fs::path& of) {
    const auto g = genre(of);
    if (!g) return std::nullopt;
    const std::string_view trimmed = UnicodeText::trimmingWhitespaces(*g);
    for (const auto& name : SoundCategories::names()) {
        // A genre naming this category therefore gives no result, just like an unknown one.
        if (name == SoundCategories::fieldRecording) continue;
        if (UnicodeText::equalIgnoringCase(trimmed, name)) return name;
    }
    return std::nullopt;
}

}  // namespace WavInfo
}  // namespace velk
