/*
 * Stores each region of a joined file twice over, as a cue point and as an 'ltxt' length record,
 * then parses the finished file and compares both lists with what was asked for. write checks the
 * regions, regionChunks packs their lengths, and regionLengths reads them back. Cues and lengths
 * run in the same order, so position alone ties a length to its cue.
 */
#include "VelkCore/Features/Music/Join/JoinedCueWriter.hpp"

#include "VelkCore/Features/Music/Cues/CueFileReader.hpp"
#include "VelkCore/Features/Music/Cues/WavChunkFile.hpp"
#include "VelkCore/Features/Music/Cues/WavCueWriter.hpp"

namespace velk {

namespace JoinedCueWriter {

namespace {

// Cue id, length and purpose take 4 bytes each and the four 16-bit fields 8, which makes 20. The
// size is even, so no pad byte follows a record.
constexpr std::uint32_t ltxtSize = 20;

void appendLE16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(std::uint8_t(value & 0xFF));
    out.push_back(std::uint8_t(value >> 8));
}

// One 'ltxt' sub-chunk per region, cue ids from 1, country, language,
// dialect and code page all 0.
std::vector<std::uint8_t> regionChunks(const std::vector<JoinedRegion>& regions) {
    std::vector<std::uint8_t> out;
    out.reserve(regions.size() * (8 + ltxtSize));
    for (std::size_t k = 0; k < regions.size(); ++k) {
        appendLE32(out, WavChunks::ltxtTag);
        appendLE32(out, ltxtSize);
        appendLE32(out, std::uint32_t(k + 1));
        // The cast loses nothing, since write has already refused lengths below 0 or above
        // 0xFFFFFFFF.
        appendLE32(out, std::uint32_t(regions[k].length()));
        appendLE32(out, WavChunks::fourCC("rgn "));
        for (int field = 0; field < 4; ++field) appendLE16(out, 0);
    }
    return out;
}

}  // namespace

void write(const std::vector<JoinedRegion>& regions, const std::vector<std::string>& names,
           const std::filesystem::path& to, FileSystemCalls& calls) {
    std::vector<FileCue> cues;
    std::vector<std::int64_t> lengths;
    cues.reserve(regions.size());
    for (const auto& region : regions) {
        // The index is checked before it is used on names, and the loop ends before the file is
        // written, so one bad region leaves the file as it was.
        if (region.sourceIndex < 0 || region.sourceIndex >= std::int64_t(names.size()) || region.length() < 0 ||
            region.length() > 0xFFFFFFFFll)
            throw JoinError::invalidSettings();
        cues.push_back({region.startFrame, names[std::size_t(region.sourceIndex)]});
        lengths.push_back(region.length());
    }
    WavCueWriter::writeWithListTail(cues, regionChunks(regions), to, calls);

    // Read back the cues in the given order (the reader sorts by frame) and
    // every region's length. The chunks are read whole, however long: the
    // metadata reader's 8 MiB cap would drop a long list the file holds.
    WavMetadata written;
    try {
        written = WavChunkFile(to).cueChunks();
    } catch (const CueWriteError&) {
        throw JoinError::verificationFailed();
    }
    if (CueFileReader::readWav(written.data, written.chunks) != cues ||
        regionLengths(written.data, written.chunks) != lengths)
        throw JoinError::verificationFailed();
}

std::vector<std::int64_t> regionLengths(std::span<const std::uint8_t> bytes) {
    return regionLengths(bytes, WavChunks::parse(bytes));
}

std::vector<std::int64_t> regionLengths(std::span<const std::uint8_t> bytes, const std::vector<WavChunk>& chunks) {
    std::vector<std::int64_t> lengths;
    for (const auto& chunk : chunks) {
        if (chunk.tag != WavChunks::listTag || chunk.size < 4) continue;
        const auto list = WavChunks::payload(bytes, chunk);
        if (list.size() < 4 || le32(list, 0) != WavChunks::adtlTag) continue;
        const auto end = std::int64_t(list.size());
        for (std::int64_t at = 4; at + 8 <= end;) {
            const std::uint32_t id = le32(list, at);
            const std::int64_t size = le32(list, at + 4);
            // A sub-chunk that claims more bytes than the list holds ends the walk through this
            // list; lengths found so far are kept.
            if (at + 8 + size > end) break;
            if (id == WavChunks::ltxtTag && size >= ltxtSize) lengths.push_back(le32(list, at + 8 + 4));
            // Odd payloads carry a pad byte that their size does not count: a size of 5 moves on
            // by 8 + 5 + 1 = 14 bytes.
            at += 8 + size + (size & 1);
        }
    }
    return lengths;
}

}  // namespace JoinedCueWriter

}  // namespace velk
