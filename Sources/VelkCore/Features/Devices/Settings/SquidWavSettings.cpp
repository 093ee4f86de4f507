/*
 * Finds, reads and writes the "busy" chunk of a WAV file. Both read overloads walk the chunk
 * headers with locate and pass the payload on to be decoded. The full apply first plans its change
 * as one Edit, a run of bytes at a file offset, made by patchedChunk when the chunk exists and by
 * appendedChunk when it does not. The same Edit then drives writeEdited, which builds the
 * temporary file, and verify, which reads that file back. Verification runs inside the replace
 * callback, so a mismatch throws before the old file is swapped out.
 */
#include "VelkCore/Features/Devices/Settings/SquidWavSettings.hpp"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"
#include "VelkCore/Features/Music/Cues/CueFileReader.hpp"
#include "VelkCore/Features/Music/Cues/WavChunkFile.hpp"
#include "VelkCore/Features/Music/Cues/WavCueWriter.hpp"
#include "VelkCore/Support/Audio/ReadOnlyFile.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {

// Every path returns a sentence: verificationFailed leaves the switch and takes the last one, as
// would a value outside the enum.
const char* SquidSettingsError::sentence(Kind kind) {
    switch (kind) {
        case Kind::notWav: return "The file is not a WAV file the Squid can take settings in.";
        case Kind::unreadableChunk:
            return "The file already holds Squid settings this app cannot read, so they were left as they are.";
        case Kind::verificationFailed: break;
    }
    return "The settings did not read back correctly; the file was not changed.";
}

namespace SquidWavSettings {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// "RIFF", a 4-byte size and "WAVE" come before the first chunk.
constexpr std::int64_t riffHeaderBytes = 12;
// A 4-byte id followed by a 4-byte little-endian payload size, which leaves out the header itself.
constexpr std::int64_t chunkHeaderBytes = 8;
// 1 MiB, the most that sameBytes holds of each file at a time, so memory use does not grow with
// the length of the sample.
constexpr std::int64_t compareBlock = 1 << 20;

// Where the "busy" chunk lies, as byte offsets into the file. `dataEnd` never
// passes the end of the file; `size` is what the header declares.
struct Located {
    std::int64_t headerStart = 0;
    std::int64_t dataStart = 0;
    std::int64_t dataEnd = 0;
    std::int64_t size = 0;

    // For example, 1936 bytes declared at dataStart 1000 in a file of 2000 bytes give dataEnd
    // 2000, and 1000 is not 1936.
    bool isCutOff() const { return dataEnd - dataStart != size; }
};

// The first "busy" chunk of a RIFF/WAVE file of `length` bytes whose headers
// `readHeader(offset, header)` fetches. A chunk that runs past the end hides
// any chunk after it, except a "busy" chunk that is itself cut off.
template <class ReadHeader>
std::optional<Located> locate(std::int64_t length, ReadHeader&& readHeader) {
    // The file's real length bounds the walk, not the size in the RIFF header. Fewer than 8 bytes
    // at the end cannot hold a header and end the search.
    for (std::int64_t h = riffHeaderBytes; h + chunkHeaderBytes <= length;) {
        std::array<std::uint8_t, chunkHeaderBytes> header{};
        if (!readHeader(h, header)) return std::nullopt;
        // Kept in 64 bits, so that adding a declared size near 4 GiB to an offset does not wrap.
        const std::int64_t size = le32(header, 4);
        const std::int64_t dataStart = h + chunkHeaderBytes;
        if (std::memcmp(header.data(), SquidBusyChunk::chunkID.data(), 4) == 0)
            return Located{h, dataStart, std::min(dataStart + size, length), size};
        if (dataStart + size > length) return std::nullopt;
        // Chunks start at even offsets, with a pad byte after an odd payload that its size does
        // not count. A 5-byte payload at 20 puts the next header at 20 + 5 + 1 = 26.
        h = dataStart + size + (size & 1);
    }
    return std::nullopt;
}

std::optional<Located> locateInFile(const ReadOnlyFile& file, std::int64_t length) {
    return locate(length, [&](std::int64_t at, std::array<std::uint8_t, chunkHeaderBytes>& header) {
        // A short read counts as a failure, which ends the search as if there were no chunk.
        return file.readAt(header.data(), header.size(), at) == header.size();
    });
}

// Whatever the reason decode gives nothing, the result carries the other-version sentence. Callers
// test for a cut-off chunk first, since that has a sentence of its own.
SampleSettingsReading readingOf(std::span<const std::uint8_t> payload, const SampleParameterSpec& spec) {
    auto decoded = SquidBusyChunk::decode(payload, spec);
    if (!decoded) return SampleSettingsReading::unreadable(otherVersionSentence);
    return SampleSettingsReading::settings(std::move(*decoded));
}

[[noreturn]] void fail(SquidSettingsError::Kind kind) { throw SquidSettingsError(kind); }

// The new file is the old one with `bytes` put at `offset`: the patched
// payload over the old one, or the new chunk after the end.
struct Edit {
    std::int64_t offset = 0;
    Bytes bytes;

    // One past the last edited byte. It lies within the old file for a patch and beyond its end
    // for an append.
    std::int64_t end() const { return offset + std::int64_t(bytes.size()); }
};

// What a new chunk needs to know about the audio. A patch does not use it, because the chunk is
// already there.
struct Shape {
    std::int64_t frames = 0;
    std::vector<std::int64_t> markers;
};

// Frame count from the "fmt " block alignment and the "data" size; markers
// from the cue chunks alone.
Shape shapeOf(const WavChunkFile& wav) {
    const WavChunk* fmt = wav.first(WavChunks::fmtTag);
    const WavChunk* data = wav.first(WavChunks::dataTag);
    // Without a usable format or data chunk the shape is empty, and a chunk is still appended for
    // zero frames and no markers. The 16-byte minimum keeps the 4-byte read at offset 12 inside
    // the format chunk.
    if (!fmt || fmt->size < 16 || !data) return {};
    Shape shape;
    // The block alignment is the low 16 bits at offset 12; the mask drops the bits per sample that
    // follow it. With an alignment of 4, 176400 data bytes are 44100 frames.
    const std::int64_t align = le32(wav.readAt(fmt->dataStart + 12, 4), 0) & 0xFFFF;
    shape.frames = align == 0 ? 0 : data->size / align;
    const WavMetadata cues = wav.cueChunks();
    for (const FileCue& cue : CueFileReader::readWav(cues.data, cues.chunks)) shape.markers.push_back(cue.frame);
    return shape;
}

Edit appendedChunk(const WavChunkFile& wav, const SampleParameterValues& values, std::optional<std::int64_t> channel,
                   const SampleParameterSpec& spec) {
    const Shape shape = shapeOf(wav);
    const Bytes payload = SquidBusyChunk::encode(values, channel, shape.frames, shape.markers, spec);
    // A pad byte after an odd length, then the header and the payload.
    const std::size_t pad = std::size_t(wav.length & 1);
    // The zero fill also supplies the pad byte. For an old length of 1001, pad is 1, the edit
    // starts at 1001 and the chunk id lands on the even offset 1002.
    Edit edit{wav.length, Bytes(pad + chunkHeaderBytes + payload.size(), 0)};
    std::memcpy(edit.bytes.data() + pad, SquidBusyChunk::chunkID.data(), 4);
    // The size goes in low byte first: 1936 is 0x790, stored as 90 07 00 00.
    for (std::size_t i = 0; i < 4; ++i) edit.bytes[pad + 4 + i] = std::uint8_t(payload.size() >> (8 * i));
    std::memcpy(edit.bytes.data() + pad + chunkHeaderBytes, payload.data(), payload.size());
    return edit;
}

Edit patchedChunk(const WavChunkFile& wav, const Located& found, const SampleParameterValues& values,
                  std::optional<std::int64_t> channel, const SampleParameterSpec& spec) {
    // Both tests come before the payload is read, so the read below stays inside the chunk and the
    // file. A payload of size186 bytes can be read for display but is refused here, not upgraded.
    if (found.size < std::int64_t(SquidBusyChunk::size) || found.isCutOff()) fail(SquidSettingsError::Kind::unreadableChunk);
    // Every field lies in the first `size` bytes; a longer payload keeps its tail.
    auto patched = SquidBusyChunk::patch(wav.readAt(found.dataStart, SquidBusyChunk::size), values, channel, spec);
    if (!patched) fail(SquidSettingsError::Kind::unreadableChunk);
    return Edit{found.dataStart, std::move(*patched)};
}

// A patch keeps the old length; an append grows the file to the end of the edit.
std::int64_t editedLength(const WavChunkFile& wav, const Edit& edit) { return std::max(wav.length, edit.end()); }

// Joins up to three spans: old bytes before the edit, the edit, and old bytes after it. A
// 1936-byte patch at 1000 in a file of 5000 copies 0 to 1000, writes up to 2936, then copies the
// last 2064 bytes. An append has no third span.
void writeEdited(const WavChunkFile& wav, const Edit& edit, const fs::path& temporary) {
    // O_EXCL makes the open fail if the name already exists, so no other file is overwritten.
    OwnedFD out{::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0) throw PosixError("open", errno);
    if (edit.offset > 0) copyFileRange(wav.file.fd(), 0, out.fd, 0, edit.offset);
    writeAt(out.fd, edit.bytes, edit.offset);
    if (edit.end() < wav.length) copyFileRange(wav.file.fd(), edit.end(), out.fd, edit.end(), wav.length - edit.end());
    out.close();
}

// The bytes meant at [from, from + count): the old file's with the edit laid over them.
bool intendedBytes(const WavChunkFile& wav, const Edit& edit, std::int64_t from, std::int64_t count, Bytes& into) {
    into.assign(std::size_t(count), 0);
    // How much of this window the old file covers. It is 0 for a window that starts past the old
    // end, where the subtraction goes negative.
    const std::int64_t old = std::clamp<std::int64_t>(wav.length - from, 0, count);
    if (old > 0 && wav.file.readAt(into.data(), std::size_t(old), from) != std::size_t(old)) return false;
    // The overlap of window and edit, in file offsets. For an edit of 1936 bytes at 1048000 and a
    // window from 1048576, lo is 1048576 and hi is 1049936, so edit bytes 576 to 1936 go to window
    // bytes 0 to 1360.
    const std::int64_t lo = std::max(from, edit.offset);
    const std::int64_t hi = std::min(from + count, edit.end());
    if (lo < hi)
        std::copy(edit.bytes.begin() + (lo - edit.offset), edit.bytes.begin() + (hi - edit.offset),
                  into.begin() + (lo - from));
    return true;
}

bool sameBytes(const WavChunkFile& wav, const Edit& edit, const fs::path& temporary, std::int64_t length) {
    const ReadOnlyFile back(temporary);
    // The length is compared first, because the loop below would not notice extra bytes at the
    // end.
    if (!back.isOpen() || back.size() != length) return false;
    Bytes written(std::size_t(std::min(length, compareBlock)));
    Bytes intended;
    for (std::int64_t at = 0; at < length;) {
        const std::int64_t n = std::min(length - at, compareBlock);
        if (back.readAt(written.data(), std::size_t(n), at) != std::size_t(n)) return false;
        if (!intendedBytes(wav, edit, at, n, intended)) return false;
        // The range is that of `intended`, which is exactly n bytes; in a shorter last block,
        // `written` still holds older bytes past n.
        if (!std::equal(intended.begin(), intended.end(), written.begin())) return false;
        at += n;
    }
    return true;
}

// Every stored value must read back, except those the sampler does not keep:
// the pitch of a chunk without one, and the speed on channels where it is fixed.
bool valuesReadBack(const SquidBusyChunk::Reading& reading, const SampleParameterValues& values,
                    std::optional<std::int64_t> channel, const SampleParameterSpec& spec) {
    // With an unknown channel the speed is checked like any other value.
    const bool fixedSpeed = channel && *channel >= SquidBusyChunk::firstFixedSpeedChannel;
    for (const auto& [id, value] : values.values) {
        // An id missing from the table has no field to be written to, so storing one makes the
        // whole apply fail.
        if (!spec.parameter(id)) return false;
        if (id == "pitch" && !reading.hasPitch) continue;
        if (id == "speed" && fixedSpeed) continue;
        if (reading.values[id] != value) return false;
    }
    return true;
}

void verify(const fs::path& temporary, const WavChunkFile& wav, const Edit& edit, const SampleParameterValues& values,
            std::optional<std::int64_t> channel, const SampleParameterSpec& spec) {
    const SampleSettingsReading back = read(temporary, spec);
    const auto* reading = back.reading();
    // The two checks differ: the first proves that the values decode as asked, the second that
    // every other byte, audio included, is as planned.
    if (!reading || !valuesReadBack(*reading, values, channel, spec) ||
        !sameBytes(wav, edit, temporary, editedLength(wav, edit)))
        fail(SquidSettingsError::Kind::verificationFailed);
}

}  // namespace

SampleSettingsReading read(const std::filesystem::path& file, const SampleParameterSpec& spec) {
    const ReadOnlyFile opened(file);
    const auto length = opened.isOpen() ? opened.size() : std::nullopt;
    if (!length) return SampleSettingsReading::noSettings();
    std::array<std::uint8_t, riffHeaderBytes> head{};
    if (opened.readAt(head.data(), head.size(), 0) != head.size() || !WavChunks::isRiffWave(head))
        return SampleSettingsReading::noSettings();
    const auto found = locateInFile(opened, *length);
    if (!found) return SampleSettingsReading::noSettings();
    if (found->isCutOff()) return SampleSettingsReading::unreadable(cutOffSentence);
    // Bytes of a longer payload past the first 1936 are not read, as no field lies there.
    Bytes payload(std::size_t(std::min<std::int64_t>(found->size, SquidBusyChunk::size)));
    if (opened.readAt(payload.data(), payload.size(), found->dataStart) != payload.size())
        return SampleSettingsReading::noSettings();
    return readingOf(payload, spec);
}

SampleSettingsReading read(std::span<const std::uint8_t> bytes, const SampleParameterSpec& spec) {
    if (!WavChunks::isRiffWave(bytes)) return SampleSettingsReading::noSettings();
    const auto found = locate(std::int64_t(bytes.size()),
                              [&](std::int64_t at, std::array<std::uint8_t, chunkHeaderBytes>& header) {
                                  // locate asks only for headers that lie wholly within the length
                                  // it was given, so this copy stays in range.
                                  std::copy_n(bytes.begin() + at, header.size(), header.begin());
                                  return true;
                              });
    if (!found) return SampleSettingsReading::noSettings();
    if (found->isCutOff()) return SampleSettingsReading::unreadable(cutOffSentence);
    // The cut-off test above guarantees that the declared size fits, which subspan requires.
    return readingOf(bytes.subspan(std::size_t(found->dataStart), std::size_t(found->size)), spec);
}

void apply(const SampleParameterValues& values, std::optional<std::int64_t> channel, const std::filesystem::path& to,
           const SampleParameterSpec& spec, FileSystemCalls& calls) {
    // One resolved path serves both the reading and the replacement, so both act on the same file.
    const fs::path real = AtomicFileReplace::resolvedTarget(to);
    // Declared outside the try because the callback below still copies from the old file and
    // compares against it.
    std::optional<WavChunkFile> wav;
    Edit edit;
    try {
        wav.emplace(real);
        const auto found = locateInFile(wav->file, wav->length);
        // The edit is complete before a temporary file exists. An unreadableChunk error raised
        // here passes both handlers unchanged.
        edit = found ? patchedChunk(*wav, *found, values, channel, spec) : appendedChunk(*wav, values, channel, spec);
    } catch (const PosixError&) {
        // A file that cannot be opened is reported this way too.
        fail(SquidSettingsError::Kind::notWav);
    } catch (const CueWriteError&) {
        // Not RIFF/WAVE, or a read that came up short.
        fail(SquidSettingsError::Kind::notWav);
    }
    AtomicFileReplace::replace(
        real,
        [&](const fs::path& temporary) {
            calls.step("write");
            writeEdited(*wav, edit, temporary);
            calls.step("verify");
            verify(temporary, *wav, edit, values, channel, spec);
        },
        {}, calls);
}

void apply(const SampleParameterValues& values, std::optional<std::int64_t> channel, const std::filesystem::path& to,
           const SampleParameterSpec& spec) {
    apply(values, channel, to, spec, FileSystemCalls::live());
}

}  // namespace SquidWavSettings

}  // namespace velk
