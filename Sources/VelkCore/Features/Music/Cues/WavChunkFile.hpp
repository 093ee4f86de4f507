#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Audio/ReadOnlyFile.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"

namespace velk {

// A WAV file opened for positioned reads with its chunk list: the one view
// the WAV writers (cues, tags) take of a file they rewrite and of the copy
// they check. Nothing is mapped and only what is asked for is read, so a
// long recording never sits in memory and a file truncated meanwhile gives a
// short read, which is an error, never a crash.
struct WavChunkFile {
    ReadOnlyFile file;
    std::int64_t length = 0;
    std::vector<WavChunk> chunks;
    // Per chunk: the list type of a LIST chunk of at least 4 bytes, 0 otherwise.
    std::vector<std::uint32_t> listTypes;

    // Throws PosixError when the file cannot be opened or sized, and
    // CueWriteError::unsupported("not a RIFF/WAVE file") for other content.
    explicit WavChunkFile(const std::filesystem::path& path);

    // The end of a chunk's payload with its pad byte.
    static std::int64_t chunkEnd(const WavChunk& c) { return c.dataStart + c.size + (c.size & 1); }

    const WavChunk* first(std::uint32_t tag) const;
    bool isList(std::size_t index, std::string_view type) const;

    // The checks shared by the writers: chunks that account for the whole
    // file (a missing last pad byte or one stray byte after it is tolerated)
    // and a data chunk, which is returned. Throws CueWriteError::malformed.
    const WavChunk& requireWellFormed() const;

    // `count` bytes at `offset`; CueWriteError::malformed on a short read.
    std::vector<std::uint8_t> readAt(std::int64_t offset, std::int64_t count) const;
    // A chunk's payload (at most WavChunks::maxMetadataChunkBytes, otherwise
    // CueWriteError::malformed).
    std::vector<std::uint8_t> payload(const WavChunk& c) const;
    // The 'cue ' and LIST 'adtl' chunks, payloads one after another with the
    // chunks pointing into them, whatever their size: a long region list is
    // read 1 MiB at a time. CueWriteError::malformed on a short read.
    WavMetadata cueChunks() const;
    // SHA-256 of `count` bytes at `offset`, read 1 MiB at a time, as hex text.
    // CueWriteError::malformed on a short read.
    std::string digest(std::int64_t offset, std::int64_t count) const;
};

// A file descriptor closed on destruction; `close()` reports the error.
struct OwnedFD {
    int fd;
    ~OwnedFD();
    void close();
};

// Writes all of `bytes` at `offset`; throws PosixError.
void writeAt(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset);

// Copies `length` bytes from `fromOffset` in `fromFD` to `toOffset` in
// `toFD` with copy_file_range (shared extents where the file system has
// them), falling back to read and write. Throws PosixError; a source that
// ends early is an EIO.
void copyFileRange(int fromFD, std::int64_t fromOffset, int toFD, std::int64_t toOffset, std::int64_t length);

}  // namespace velk
