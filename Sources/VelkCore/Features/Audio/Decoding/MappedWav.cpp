/*
 * Opens WAV files without a decoder library, decodes spans of them to mono float, and gets their
 * duration, fingerprint and extra chunks. A path becomes a WavBytes, which holds the whole file in
 * a reused buffer or a block of its own, or reads an open file on demand; the chunk walk then
 * finds the format and the sound and fills a MappedWav. Later methods ask whole() first and fall
 * back to positioned reads. Bytes in a reused buffer are only borrowed, so such a MappedWav must
 * not be used after the buffer's next read.
 */
#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "VelkCore/Features/Audio/Decoding/DamagedSamples.hpp"
#include "VelkCore/Support/Audio/ReadOnlyFile.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "csimd.h"

namespace velk {

namespace {

// The smallest plain WAV header: 12 bytes of RIFF header, 8 + 16 for the format chunk and 8 for
// the data chunk's header.
constexpr std::int64_t kMinFileBytes = 44;
// Without a reusable buffer, larger files are read on demand instead of into a block of their own.
constexpr std::int64_t kMaxFreshReadBytes = 2 * 1024 * 1024;
// The smallest allocation of a WavReadBuffer, counted in bytes for file data and in floats for the
// mono scratch.
constexpr std::size_t kMinBlock = 65536;

// ---- names

// The lower-cased extension of the name tested, or empty when it has none
// of 1 to 8 characters.
std::string_view extensionOf(std::string_view name, std::array<char, 8>& lowered) {
    if (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    const auto dot = name.rfind('.');
    const auto slash = name.rfind('/');
    // A dot before the last slash belongs to a folder: "takes.wav/one" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    const auto ext = name.substr(dot + 1);
    // The result points into `lowered`, so it is valid only as long as the caller's array, and an
    // extension longer than that array is treated as none.
    if (ext.empty() || ext.size() > lowered.size()) return {};
    for (std::size_t i = 0; i < ext.size(); ++i) {
        const char c = ext[i];
        lowered[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return {lowered.data(), ext.size()};
}

bool hasWavExtension(const std::filesystem::path& url, const std::string& fileName) {
    std::array<char, 8> lowered{};
    // A given file name decides alone; the path is looked at only when the name is empty.
    const auto ext = extensionOf(fileName.empty() ? std::string_view(url.native()) : std::string_view(fileName), lowered);
    return ext == "wav" || ext == "wave" || ext == "bwf";
}

// ---- the format chunk

std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    // Past the end it reads as 0, so a caller that must tell a missing field from a zero checks
    // the length first.
    if (at + 2 > b.size()) return 0;
    // The low byte comes first: 0x44 0xAC gives 0xAC44, or 44100.
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

struct Format {
    MappedWav::Encoding encoding;
    int channels;
    std::uint32_t sampleRate;
    // Bytes of one frame over all channels. parseFmt lets only positive values through, so it can
    // be divided by.
    int blockAlign;
};

// The GUID bytes after the two-byte sub-format code: xxxx0000-0010-8000-00AA00389B71.
constexpr std::array<std::uint8_t, 14> kGuidTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// `body` holds the first bytes of a "fmt " payload of `size` bytes (at
// least the first 40 when the payload has them).
std::optional<Format> parseFmt(std::span<const std::uint8_t> body, std::int64_t size) {
    // Both lengths are tested: `size` is what the chunk declares, `body` what is really held.
    if (size < 16 || body.size() < 16) return std::nullopt;
    std::uint16_t tag = le16(body, 0);
    const int channels = le16(body, 2);
    const std::uint32_t rate = le32(body, 4);
    const int blockAlign = le16(body, 12);
    const int bits = le16(body, 14);
    if (channels < 1 || channels > 64 || rate == 0 || bits == 0 || bits % 8 != 0) return std::nullopt;
    // Rejects padded frames, since the converters step through tightly packed samples: 24-bit
    // stereo must have 24 / 8 * 2 = 6 bytes.
    if (blockAlign != bits / 8 * channels) return std::nullopt;
    // The extensible form: the real encoding is the first two bytes of the sub-format GUID at
    // offset 24, accepted only when the GUID's other 14 bytes match the standard tail.
    if (tag == 0xFFFE) {
        if (size < 40 || body.size() < 40) return std::nullopt;
        const int valid = le16(body, 18);
        // Samples narrower than their container, such as 20 valid bits in 24, are refused; 0 is
        // taken as not stated.
        if (valid != 0 && valid != bits) return std::nullopt;
        if (!std::equal(kGuidTail.begin(), kGuidTail.end(), body.begin() + 26)) return std::nullopt;
        tag = le16(body, 24);
    }
    Format f{MappedWav::Encoding::pcm16, channels, rate, blockAlign};
    if (tag == 1) {
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
        // Counts on the enum starting with the four PCM widths in rising order: 8 bits give 0, 16
        // give 1, 24 give 2 and 32 give 3.
        f.encoding = static_cast<MappedWav::Encoding>((bits - 8) / 8);
    } else if (tag == 3) {
        // Floating point is read in 32 bits only; 64-bit files are refused.
        if (bits != 32) return std::nullopt;
        f.encoding = MappedWav::Encoding::float32;
    } else {
        return std::nullopt;
    }
    return f;
}

// ---- chunk headers


// The first bytes of a fmt payload, wherever the file's bytes are.
std::optional<Format> readFmt(const WavBytes& bytes, const WavChunk& chunk) {
    std::array<std::uint8_t, 40> body{};
    // At most 40 bytes are needed, but the chunk's full size is passed on, as parseFmt checks the
    // declared length too.
    const auto n = std::size_t(std::min<std::int64_t>(chunk.size, 40));
    if (!bytes.read(chunk.dataStart, body.data(), n)) return std::nullopt;
    return parseFmt(std::span(body.data(), n), chunk.size);
}

// Finds the format and data chunks and keeps a list of all the others. The walk goes on after the
// data chunk, so chunks stored behind the sound are listed as well.
std::optional<MappedWav> fromBytes(WavBytes bytes) {
    std::array<std::uint8_t, 20> head{};
    if (bytes.size() < 20 || !bytes.read(0, head.data(), head.size())) return std::nullopt;
    if (!WavChunks::isRiffWave(head)) return std::nullopt;

    MappedWav wav;
    std::optional<Format> format;
    std::optional<WavChunk> data;
    bool badFmt = false;
    WavChunks::walk(
        bytes.size(), [&](std::int64_t at, std::array<std::uint8_t, 8>& h) { return bytes.read(at, h.data(), 8); },
        [&](const WavChunk& chunk) {
            if (chunk.tag == WavChunks::dataTag) {
                data = chunk;
            } else if (chunk.tag == WavChunks::fmtTag) {
                format = readFmt(bytes, chunk);
                // A format that cannot be read ends the walk, and the file is refused even if a
                // usable format chunk came before it.
                if (!format) {
                    badFmt = true;
                    return false;
                }
            } else {
                wav.chunks.push_back(chunk);
            }
            return true;
        });
    if (badFmt || !format || !data) return std::nullopt;
    // Whole frames only: 1003 bytes at 4 bytes a frame make 250 frames, and the last 3 bytes are
    // left out.
    const std::int64_t frames = data->size / format->blockAlign;
    if (frames < 1) return std::nullopt;

    // Moved only now, since the walk and readFmt above still read through `bytes`.
    wav.data = std::move(bytes);
    wav.hasExtraChunks = !wav.chunks.empty();
    wav.encoding = format->encoding;
    wav.channels = format->channels;
    wav.sampleRate = double(format->sampleRate);
    wav.blockAlign = format->blockAlign;
    wav.dataOffset = data->dataStart;
    wav.totalFrames = frames;
    return wav;
}

// The one road from a path to a WAV file's bytes: opened once (relative to
// `dirFD` when given, else by path), its size taken once, then read with
// positioned reads, whole when it fits the bound, else on demand from the
// same open file.
std::optional<WavBytes> readBytes(const std::filesystem::path& url, WavReadBuffer* buffer, int dirFD,
                                  const std::string& fileName) {
    std::optional<ReadOnlyFile> file;
    if (dirFD >= 0 && !fileName.empty()) file.emplace(dirFD, fileName, url);
    // Falls back to the path when no folder descriptor was given or the relative open failed.
    if (!file || !file->isOpen()) file.emplace(url);
    if (!file->isOpen()) return std::nullopt;
    const auto size = file->size();
    if (!size) return std::nullopt;
    const std::int64_t wholeBound = buffer ? WavReadBuffer::maxFileBytes : kMaxFreshReadBytes;
    // Files under the smallest header size are not read whole; they go on as a file view, and
    // fromBytes decides about them.
    if (*size >= kMinFileBytes && *size <= wholeBound) {
        const auto count = std::size_t(*size);
        if (buffer) {
            if (const auto read = buffer->read(*file, count)) return WavBytes::inBuffer(*read);
        } else {
            std::shared_ptr<std::uint8_t[]> block(new std::uint8_t[count]);
            if (file->readAt(block.get(), count, 0) == count) return WavBytes::owned(std::move(block), count);
        }
        // Shorter than its status said: changing under us; read on demand.
    }
    // The open file moves into the view, which shares it between copies, so it stays open as long
    // as one of them lives.
    return WavBytes::fileView(std::make_shared<const ReadOnlyFile>(std::move(*file)), *size);
}

}  // namespace

// ---- WavReadBuffer

std::optional<std::span<const std::uint8_t>> WavReadBuffer::read(const ReadOnlyFile& file, std::size_t count) {
    // The span returned points into storage_ and is overwritten or freed by the next read.
    if (count > std::size_t(maxFileBytes)) return std::nullopt;
    if (capacity_ < count) {
        // Doubling keeps a run of slowly growing files from allocating each time: from 65536, a
        // need of 70000 gives 131072, while 200000 gives just 200000.
        const std::size_t grown = std::max({count, 2 * capacity_, kMinBlock});
        // The old block goes first so that the two never exist together, and the capacity is 0
        // meanwhile, so an allocation that throws leaves a valid empty buffer.
        storage_.reset();
        capacity_ = 0;
        storage_.reset(new std::uint8_t[grown]);
        capacity_ = grown;
    }
    // A short read means the file shrank after its size was taken; readBytes then falls back to
    // reading on demand.
    if (file.readAt(storage_.get(), count, 0) != count) return std::nullopt;
    return std::span<const std::uint8_t>(storage_.get(), count);
}

// Returns room for at least `count` floats, never null even for 0 or less. The contents are not
// set, growing discards the old ones, and earlier pointers then dangle.
float* WavReadBuffer::monoScratch(std::int64_t count) {
    const auto wanted = std::size_t(std::max<std::int64_t>(count, 0));
    // The null test also covers an allocation that threw after the old block was dropped, when
    // monoCapacity_ still holds the old number.
    if (monoCapacity_ < wanted || !monoStorage_) {
        const std::size_t grown = std::max({wanted, 2 * monoCapacity_, kMinBlock});
        monoStorage_.reset();
        monoStorage_.reset(new float[grown]);
        monoCapacity_ = grown;
    }
    return monoStorage_.get();
}

// ---- WavBytes

WavBytes WavBytes::inBuffer(std::span<const std::uint8_t> bytes) {
    // Borrows the memory: the result and its copies are valid only until the buffer is read into
    // again.
    WavBytes b;
    b.road_ = Road::buffer;
    b.memory_ = bytes;
    b.size_ = std::int64_t(bytes.size());
    return b;
}

WavBytes WavBytes::owned(std::shared_ptr<const std::uint8_t[]> block, std::size_t size) {
    WavBytes b;
    b.road_ = Road::freshRead;
    // Must come before the move below, which leaves `block` null. Copies share the block, so the
    // span stays valid in each of them.
    b.memory_ = std::span<const std::uint8_t>(block.get(), size);
    b.block_ = std::move(block);
    b.size_ = std::int64_t(size);
    return b;
}

// memory_ stays empty on this road; whole() gives none and read() goes to the file.
WavBytes WavBytes::fileView(std::shared_ptr<const ReadOnlyFile> file, std::int64_t size) {
    WavBytes b;
    b.road_ = Road::fileView;
    b.file_ = std::move(file);
    b.size_ = size;
    return b;
}

std::optional<std::span<const std::uint8_t>> WavBytes::whole() const {
    if (road_ == Road::fileView) return std::nullopt;
    return memory_;
}

bool WavBytes::read(std::int64_t offset, void* into, std::size_t count) const {
    // The remaining length is found by subtraction because offset + count could overflow. A read
    // of 0 bytes exactly at the end is allowed.
    if (offset < 0 || offset > size_ || std::int64_t(count) > size_ - offset) return false;
    if (road_ != Road::fileView) {
        if (count) std::memcpy(into, memory_.data() + offset, count);
        return true;
    }
    // A short read counts as a failure, so callers never take a partly filled block for a full
    // one.
    return file_ && file_->readAt(into, count, offset) == count;
}

// ---- MappedWav

std::optional<MappedWav> MappedWav::open(const std::filesystem::path& url, WavReadBuffer* buffer, int dirFD,
                                         const std::string& fileName) {
    // The name is checked before the disk is touched, so other files cost no open.
    if (!hasWavExtension(url, fileName)) return std::nullopt;
    try {
        auto bytes = readBytes(url, buffer, dirFD, fileName);
        if (!bytes) return std::nullopt;
        return fromBytes(std::move(*bytes));
    } catch (const std::bad_alloc&) {
        // Running out of memory is answered like a file that is not a readable WAV.
        return std::nullopt;
    }
}

// Reads at most 512 bytes in the usual case, as the duration follows from the chunk headers alone.
// The sound itself is never read.
std::optional<WavFileInfo> MappedWav::fileInfo(const std::filesystem::path& url) {
    if (!hasWavExtension(url, {})) return std::nullopt;
    ReadOnlyFile file(url);
    if (!file.isOpen()) return std::nullopt;
    const auto size = file.size();
    if (!size || *size < kMinFileBytes) return std::nullopt;
    std::array<std::uint8_t, 512> head{};
    const auto got = file.readAt(head.data(), std::size_t(std::min<std::int64_t>(*size, 512)), 0);
    if (got < std::size_t(kMinFileBytes)) return std::nullopt;
    const std::span<const std::uint8_t> bytes(head.data(), got);
    if (!WavChunks::isRiffWave(bytes)) return std::nullopt;
    std::optional<Format> format;
    std::optional<std::int64_t> dataSize;
    bool needFallback = false;
    WavChunks::walk(
        *size,
        [&](std::int64_t at, std::array<std::uint8_t, 8>& h) {
            // The walk runs over the real file size, but only headers within the bytes held can be
            // answered; false ends it there.
            if (at + 8 > std::int64_t(got)) return false;
            std::memcpy(h.data(), bytes.data() + at, 8);
            return true;
        },
        [&](const WavChunk& chunk) {
            if (chunk.tag == WavChunks::dataTag) {
                dataSize = chunk.size;
                // With the format known nothing more is needed. When the data chunk comes first,
                // the walk goes on to look for the format.
                return !format;
            }
            if (chunk.tag == WavChunks::fmtTag) {
                if (chunk.dataStart + chunk.size > std::int64_t(got)) {
                    // A format chunk that reaches past the bytes held is left to the full walk
                    // below.
                    needFallback = true;
                    return false;
                }
                format = parseFmt(bytes.subspan(std::size_t(chunk.dataStart), std::size_t(chunk.size)), chunk.size);
                if (!format) {
                    needFallback = true;
                    return false;
                }
            }
            return true;
        });
    if (needFallback || !format || !dataSize) {
        // The chunks past the first 512 bytes, walked over the file already open.
        const auto wav = fromBytes(WavBytes::fileView(std::make_shared<const ReadOnlyFile>(std::move(file)), *size));
        if (!wav) return std::nullopt;
        return WavFileInfo{double(wav->totalFrames) / wav->sampleRate, wav->sampleRate, wav->channels};
    }
    // Less than one whole frame is no sound, the same rule as in fromBytes.
    if (*dataSize < format->blockAlign) return std::nullopt;
    const double rate = double(format->sampleRate);
    // The division by blockAlign is a whole-number one and comes first: 1764002 bytes at 4 a frame
    // are 441000 frames, which at 44100 Hz last 10 s.
    return WavFileInfo{double(*dataSize / format->blockAlign) / rate, rate, format->channels};
}

// Mixes `frameCount` frames down to one channel. `byteOffset` counts from the start of the file,
// so callers add dataOffset themselves, and `into` needs room for `frameCount` floats.
bool MappedWav::decodePCM(std::int64_t byteOffset, std::int64_t frameCount, float* into) const {
    // Nothing asked is a success, and `into` is left untouched.
    if (frameCount < 1) return true;
    // Out-of-range requests are refused rather than read past the bytes.
    if (byteOffset < 0 || blockAlign < 1 || frameCount > (data.size() - byteOffset) / blockAlign) return false;
    auto convert = [&](const std::uint8_t* src, std::int64_t frames, float* out) {
        // Integer samples cannot be NaN or infinite, so only the float case needs cleaning after
        // the mix.
        switch (encoding) {
        case Encoding::pcm8: csimd_pcm8_to_mono_f32(src, channels, frames, out); break;
        case Encoding::pcm16: csimd_pcm16_to_mono_f32(src, channels, frames, out); break;
        case Encoding::pcm24: csimd_pcm24_to_mono_f32(src, channels, frames, out); break;
        case Encoding::pcm32: csimd_pcm32_to_mono_f32(src, channels, frames, out); break;
        case Encoding::float32:
            csimd_f32_to_mono_f32(src, channels, frames, out);
            // A frame with a non-finite sample mixes to a non-finite value.
            silenceNonFinite(out, frames);
            break;
        }
    };
    if (const auto whole = data.whole()) {
        convert(whole->data() + byteOffset, frameCount, into);
        return true;
    }
    // Read on demand through a fixed block on the stack, so memory does not
    // grow with the span asked for.
    alignas(16) std::uint8_t block[32768];
    // Whole frames only, so none is split between blocks: at 6 bytes a frame a block takes 5461
    // frames, or 32766 bytes.
    const std::int64_t perBlock = std::int64_t(sizeof block) / blockAlign;
    for (std::int64_t done = 0; done < frameCount;) {
        const std::int64_t n = std::min(perBlock, frameCount - done);
        // When a later block fails, the frames before it have already been written to `into`;
        // false means the whole span is not to be used.
        if (!data.read(byteOffset + done * blockAlign, block, std::size_t(n * blockAlign))) return false;
        convert(block, n, into + done);
        done += n;
    }
    return true;
}

std::vector<float> MappedWav::resample(std::span<const float> samples, double from, double to) {
    if (samples.empty()) return {};
    if (from == to) return {samples.begin(), samples.end()};
    // The length keeps the duration: 1000 samples from 44100 to 16000 Hz make 362.8, rounded to
    // 363.
    const double wanted = std::round(to * double(samples.size()) / from);
    // The cap is applied while the number is still a double, because converting one too large for
    // an integer is undefined. A result below 1 or not finite gives one sample.
    const std::int64_t count = (std::isfinite(wanted) && wanted >= 1.0)
                                   ? std::int64_t(std::min(wanted, double(maxResampledCount)))
                                   : 1;
    std::vector<float> out(std::size_t(count), 0.0f);
    csimd_resample_sinc_f32(samples.data(), std::int64_t(samples.size()), out.data(), count, from, to);
    return out;
}

// A file held whole is passed on as it is. One read on demand gives its size, first block and last
// block, so a long recording costs two small reads.
std::optional<std::string> MappedWav::fingerprint() const {
    if (const auto whole = data.whole()) return FileFingerprint::compute(*whole);
    constexpr auto block = std::int64_t(FileFingerprint::blockSize);
    const std::int64_t size = data.size();
    std::array<std::uint8_t, FileFingerprint::blockSize> head{}, tail{};
    const auto headCount = std::size_t(std::min(size, block));
    if (!data.read(0, head.data(), headCount)) return std::nullopt;
    std::size_t tailCount = 0;
    // A file of one block or less has no tail. Between one and two blocks the tail overlaps the
    // head, as it is always the last full block.
    if (size > block) {
        tailCount = tail.size();
        if (!data.read(size - block, tail.data(), tailCount)) return std::nullopt;
    }
    return FileFingerprint::compute(size, std::span(head.data(), headCount), std::span(tail.data(), tailCount));
}

WavChunkBytes MappedWav::extraChunkBytes() const {
    if (const auto whole = data.whole()) return WavChunkBytes(*whole, chunks);
    // The same caps as the metadata-only read: a long recording's chunks
    // never pull a large block into memory.
    WavMetadata fetched;
    for (const auto& chunk : chunks) {
        const auto kept = std::int64_t(fetched.data.size());
        // A chunk over either cap is passed over, not the end of the search: a smaller one after
        // it may still fit.
        if (chunk.size > WavChunks::maxMetadataChunkBytes || kept + chunk.size > WavChunks::maxMetadataTotalBytes) {
            continue;
        }
        fetched.data.resize(std::size_t(kept + chunk.size));
        // On a failed read the space added for this chunk is taken back, and the chunks gathered
        // so far are returned.
        if (!data.read(chunk.dataStart, fetched.data.data() + kept, std::size_t(chunk.size))) {
            fetched.data.resize(std::size_t(kept));
            break;
        }
        // The data start is now the offset within fetched.data, no longer in the file; the header
        // start keeps its place in the file.
        fetched.chunks.push_back({chunk.tag, chunk.headerStart, kept, chunk.size});
    }
    return WavChunkBytes(std::move(fetched));
}

}  // namespace velk
