/*
 * Turns the cue data of WAV and AIFF bytes into frame and label pairs. For WAV, one pass over the
 * chunk list collects points and texts separately, and the two are joined by id afterwards. For
 * AIFF, walkAiff() gets its bytes through a callback, so one walk serves both a file in memory and
 * one read piece by piece. Within a cue table, label list or marker table, a record that does not
 * fit ends the reading of that block, and the records before it are kept.
 */
#include "VelkCore/Features/Music/Cues/CueFileReader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "VelkCore/Features/Library/Metadata/FileMetadataReader.hpp"
#include "VelkCore/Support/Audio/ByteText.hpp"
#include "VelkCore/Support/Audio/IffChunks.hpp"
#include "VelkCore/Support/Audio/ReadOnlyFile.hpp"

namespace velk::CueFileReader {

namespace {

constexpr std::uint32_t tagCue = WavChunks::fourCC("cue ");
constexpr std::uint32_t tagList = WavChunks::fourCC("LIST");
constexpr std::uint32_t tagMark = IffChunks::fourCC("MARK");
// The largest MARK payload that can hold anything: 65,535 markers of at
// most 6 + 256 bytes each, after the count.
constexpr std::int64_t maxMarkBytes = 2 + 65535 * 262;

std::string utf8OrEmpty(std::span<const std::uint8_t> bytes) { return ByteText::utf8(bytes).value_or(std::string()); }

bool hasID(std::span<const std::uint8_t> bytes, std::int64_t at, const char* id) {
    // The range is tested before the compare, so a position too close to the end gives false
    // instead of a read past it.
    return at >= 0 && at + 4 <= std::int64_t(bytes.size()) && std::memcmp(bytes.data() + at, id, 4) == 0;
}

void sortByFrame(std::vector<FileCue>& cues) {
    std::stable_sort(cues.begin(), cues.end(), [](const FileCue& a, const FileCue& b) { return a.frame < b.frame; });
}

// The texts of one 'adtl' list into `labels`: a 'labl' always wins, a
// 'note' only fills an id without text.
void readAdtl(std::span<const std::uint8_t> list, std::unordered_map<std::uint32_t, std::string>& labels) {
    const auto end = std::int64_t(list.size());
    // Starts behind the four bytes of the list's own type, "adtl".
    std::int64_t at = 4;
    while (end - at >= 8) {
        const bool isLabel = hasID(list, at, "labl");
        const bool isNote = hasID(list, at, "note");
        const std::int64_t size = le32(list, at + 4);
        if (at + 8 + size > end) return;
        // The payload begins with the 4-byte cue id, so a shorter one names no cue and is stepped
        // over.
        if ((isLabel || isNote) && size >= 4) {
            const std::uint32_t id = le32(list, at + 8);
            const auto text = ByteText::untilZero(list.subspan(std::size_t(at + 12), std::size_t(size - 4)));
            // Among several 'labl' texts for one id the last one stays, among several 'note' texts
            // the first.
            if (isLabel) labels[id] = utf8OrEmpty(text);
            else labels.try_emplace(id, utf8OrEmpty(text));
        }
        // Entries are padded to an even length: a size of 7 moves on by 8 + 7 + 1 = 16 bytes.
        at += 8 + size + (size & 1);
    }
}

// The markers of a MARK payload, as far as they are whole.
std::vector<FileCue> markers(std::span<const std::uint8_t> mark) {
    std::vector<FileCue> cues;
    const auto end = std::int64_t(mark.size());
    // The caller must pass at least the two count bytes; walkAiff() passes over smaller chunks.
    const std::uint16_t count = be16(mark, 0);
    std::int64_t at = 2;
    for (std::uint16_t i = 0; i < count; ++i) {
        // The fixed part of a marker is 7 bytes: a 2-byte id, which is not kept, the 4-byte frame
        // and the name's length byte.
        if (at + 7 > end) break;
        const std::int64_t length = mark[std::size_t(at + 6)];
        if (at + 7 + length > end) break;
        cues.push_back({std::int64_t(be32(mark, at + 2)),
                        utf8OrEmpty(mark.subspan(std::size_t(at + 7), std::size_t(length)))});
        // The length byte and the name together take an even number of bytes, so names of 4 and of
        // 5 bytes both move on by 12.
        at += 7 + (length | 1);
    }
    sortByFrame(cues);
    return cues;
}

// The AIFF chunk walk over any source of bytes: `fetch(offset, count)` gives
// that many bytes or nothing. Stops at the first usable MARK chunk; a chunk
// before it that claims more than the file holds, or a header that cannot be
// read, gives nothing.
std::vector<FileCue> walkAiff(std::int64_t size,
                              const std::function<std::optional<std::vector<std::uint8_t>>(std::int64_t, std::int64_t)>& fetch) {
    const auto head = fetch(0, 12);
    if (!head || !IffChunks::isFormAiff(*head)) return {};
    std::vector<FileCue> cues;
    IffChunks::walk(
        IffChunks::ByteOrder::big, size,
        [&](std::int64_t at, std::array<std::uint8_t, 8>& header) {
            const auto bytes = fetch(at, 8);
            if (!bytes) return false;
            std::copy(bytes->begin(), bytes->end(), header.begin());
            return true;
        },
        [&](const IffChunk& chunk) {
            if (chunk.tag != tagMark || chunk.size < 2) return true;
            // The cap keeps a huge claimed size from becoming an equally huge read. From here the
            // walk ends, even when the body could not be fetched.
            if (const auto body = fetch(chunk.dataStart, std::min(chunk.size, maxMarkBytes))) cues = markers(*body);
            return false;
        });
    return cues;
}

}  // namespace

std::vector<FileCue> readWav(std::span<const std::uint8_t> bytes, const std::vector<WavChunk>& chunks) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> points;  // (id, sample offset)
    std::unordered_map<std::uint32_t, std::string> labels;
    for (const auto& chunk : chunks) {
        const auto body = WavChunks::payload(bytes, chunk);
        // Only chunks whose payload is there in full are read, and 4 bytes are the least that hold
        // a cue count or a list type.
        if (chunk.size < 4 || body.size() != std::size_t(chunk.size)) continue;
        if (chunk.tag == tagCue) {
            const std::uint32_t count = le32(body, 0);
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::int64_t entry = 4 + 24 * std::int64_t(i);
                // The count is only a claim: with 3 promised in a chunk of 52 bytes, the first two
                // entries end at 28 and 52, and the third would end at 76, so the loop stops.
                if (entry + 24 > chunk.size) break;
                points.emplace_back(le32(body, entry), le32(body, entry + 20));
            }
        } else if (chunk.tag == tagList && hasID(body, 0, "adtl")) {
            readAdtl(body, labels);
        }
    }
    // Joined only after all chunks were seen, since the label list may stand before or after the
    // cue points.
    std::vector<FileCue> cues;
    cues.reserve(points.size());
    for (const auto& [id, frame] : points) {
        const auto label = labels.find(id);
        cues.push_back({std::int64_t(frame), label == labels.end() ? std::string() : label->second});
    }
    sortByFrame(cues);
    return cues;
}

std::vector<FileCue> readWav(std::span<const std::uint8_t> bytes) {
    if (!WavChunks::isRiffWave(bytes)) return {};
    return readWav(bytes, WavChunks::parse(bytes));
}

std::vector<FileCue> readAiff(std::span<const std::uint8_t> bytes) {
    // walkAiff() first fetches 12 bytes, and the callback below copies without a check of its own,
    // so shorter input must stop here.
    if (bytes.size() < 12) return {};
    return walkAiff(std::int64_t(bytes.size()), [&](std::int64_t offset, std::int64_t count) {
        return std::optional(std::vector<std::uint8_t>(bytes.begin() + offset, bytes.begin() + offset + count));
    });
}

std::vector<FileCue> read(const std::filesystem::path& url) {
    std::string path = url.native();
    // A path like "a.wav/" loses its slash, so that the extension is found; "/" alone is left as
    // it is.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::string ext = FileMetadataReader::lowerExtension(path);
    if (FileMetadataReader::isWavExtension(ext)) {
        const auto metadata = WavChunks::readMetadataOnly(path);
        if (!metadata || metadata->chunks.empty()) return {};
        return readWav(metadata->data, metadata->chunks);
    }
    if (ext != "aif" && ext != "aiff" && ext != "aifc") return {};
    const ReadOnlyFile file(path);
    const auto size = file.isOpen() ? file.size() : std::nullopt;
    if (!size || *size < 12) return {};
    return walkAiff(*size, [&](std::int64_t offset, std::int64_t count) -> std::optional<std::vector<std::uint8_t>> {
        auto bytes = std::vector<std::uint8_t>(static_cast<std::size_t>(count));
        // A short read gives nothing, so the zeros left in the buffer are not taken for file
        // content.
        if (file.readAt(bytes.data(), bytes.size(), offset) != bytes.size()) return std::nullopt;
        return bytes;
    });
}

}  // namespace velk::CueFileReader
