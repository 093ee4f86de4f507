/*
 * Walks a WAV file's chunk headers once on opening and answers later questions from that list,
 * going back to the file for payload bytes. The constructor fills the chunk list and the list
 * types parallel to it; the const methods look chunks up by tag, index or offset and treat a short
 * payload read as a malformed file. The free functions at the end serve the writing side: they
 * work at explicit offsets, so they neither use nor move a descriptor's file position.
 */
#include "VelkCore/Features/Music/Cues/WavChunkFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "VelkCore/Features/Music/Cues/WavCueWriter.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {

namespace {

constexpr std::int64_t kBlock = 1 << 20;

}  // namespace

WavChunkFile::WavChunkFile(const std::filesystem::path& path) : file(path) {
    if (!file.isOpen()) throw PosixError("open", errno);
    const auto size = file.size();
    if (!size) throw PosixError("stat", errno);
    length = *size;
    std::vector<std::uint8_t> head(12);
    // Cut to the bytes really read, so a file under 12 bytes is judged by its own content and not
    // by the zeros the buffer began with.
    head.resize(file.readAt(head.data(), head.size(), 0));
    if (!WavChunks::isRiffWave(head)) throw CueWriteError::unsupported("not a RIFF/WAVE file");
    WavChunks::walk(
        length,
        [&](std::int64_t at, std::array<std::uint8_t, 8>& header) {
            return file.readAt(header.data(), header.size(), at) == header.size();
        },
        [&](const WavChunk& c) {
            chunks.push_back(c);
            return true;
        });
    listTypes.reserve(chunks.size());
    for (const auto& c : chunks) {
        std::array<std::uint8_t, 4> type{};
        // The size test keeps the read inside this chunk: a 2-byte LIST would otherwise take its
        // type from the bytes that follow. A failed read leaves 0 rather than throwing.
        const bool list = c.tag == WavChunks::listTag && c.size >= 4 && file.readAt(type.data(), 4, c.dataStart) == 4;
        listTypes.push_back(list ? le32(type, 0) : 0);
    }
}

const WavChunk* WavChunkFile::first(std::uint32_t tag) const {
    for (const auto& c : chunks)
        if (c.tag == tag) return &c;
    return nullptr;
}

bool WavChunkFile::isList(std::size_t index, std::string_view type) const {
    return listTypes[index] != 0 && listTypes[index] == WavChunks::fourCC(type);
}

const WavChunk& WavChunkFile::requireWellFormed() const {
    if (chunks.empty()) throw CueWriteError::malformed();
    const std::int64_t end = chunkEnd(chunks.back());
    // chunkEnd counts the pad byte, so in a 1000-byte file an end of 1001 means the last pad is
    // missing, 1000 is exact and 999 leaves one stray byte; 998 or 1002 throws.
    if (end < length - 1 || end > length + 1) throw CueWriteError::malformed();
    const WavChunk* data = first(WavChunks::dataTag);
    if (!data) throw CueWriteError::malformed();
    return *data;
}

std::vector<std::uint8_t> WavChunkFile::readAt(std::int64_t offset, std::int64_t count) const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    if (file.readAt(bytes.data(), bytes.size(), offset) != bytes.size()) throw CueWriteError::malformed();
    return bytes;
}

std::vector<std::uint8_t> WavChunkFile::payload(const WavChunk& c) const {
    // Tested before readAt sizes its buffer, since the size comes from the file's own chunk
    // header.
    if (c.size > WavChunks::maxMetadataChunkBytes) throw CueWriteError::malformed();
    return readAt(c.dataStart, c.size);
}

WavMetadata WavChunkFile::cueChunks() const {
    constexpr std::uint32_t cueTag = WavChunks::fourCC("cue ");
    WavMetadata out;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const WavChunk& c = chunks[i];
        if (c.tag != cueTag && !isList(i, "adtl")) continue;
        const auto start = out.data.size();
        out.data.resize(start + std::size_t(c.size));
        for (std::int64_t done = 0; done < c.size;) {
            const auto n = static_cast<std::size_t>(std::min(c.size - done, kBlock));
            if (file.readAt(out.data.data() + start + done, n, c.dataStart + done) != n)
                throw CueWriteError::malformed();
            done += std::int64_t(n);
        }
        // The header offset still refers to the file, the data offset to out.data: payloads of 52
        // and 30 bytes start at 0 and 52, with no pad byte between them.
        out.chunks.push_back({c.tag, c.headerStart, std::int64_t(start), c.size});
    }
    return out;
}

std::string WavChunkFile::digest(std::int64_t offset, std::int64_t count) const {
    Sha256 hash;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min(count, kBlock)));
    for (std::int64_t done = 0; done < count;) {
        const auto n = static_cast<std::size_t>(std::min(count - done, kBlock));
        if (file.readAt(block.data(), n, offset + done) != n) throw CueWriteError::malformed();
        hash.update(block.data(), n);
        done += std::int64_t(n);
    }
    return hash.finishHex();
}

OwnedFD::~OwnedFD() {
    if (fd >= 0) ::close(fd);
}

void OwnedFD::close() {
    const int f = fd;
    // Cleared before the call, so the destructor does not close the same number again when this
    // throws; by then it may belong to another open file.
    fd = -1;
    if (::close(f) != 0) throw PosixError("close", errno);
}

void writeAt(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + std::int64_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw PosixError("write", errno);
        done += std::size_t(n);
    }
}

void copyFileRange(int fromFD, std::int64_t fromOffset, int toFD, std::int64_t toOffset, std::int64_t length) {
    loff_t in = fromOffset;
    loff_t out = toOffset;
    const loff_t end = fromOffset + length;
    bool plain = false;
    while (in < end && !plain) {
        const ssize_t n = ::copy_file_range(fromFD, &in, toFD, &out, std::size_t(end - in), 0);
        if (n > 0) continue;
        if (n == 0) throw PosixError("copy_file_range", EIO);
        if (errno == EINTR) continue;
        // These errors mean the kernel cannot copy between this pair of files. The loop below goes
        // on from the offsets the call has already advanced, so after 3 of 5 MiB it copies the
        // last 2. Others, such as a full disk, are thrown.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            plain = true;
        } else {
            throw PosixError("copy_file_range", errno);
        }
    }
    std::vector<std::uint8_t> buffer(plain ? kBlock : 0);
    while (in < end) {
        const ssize_t n = ::pread(fromFD, buffer.data(), std::size_t(std::min<std::int64_t>(end - in, kBlock)), in);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw PosixError("read", errno);
        if (n == 0) throw PosixError("read", EIO);
        writeAt(toFD, std::span(buffer.data(), std::size_t(n)), out);
        in += n;
        out += n;
    }
}

}  // namespace velk
