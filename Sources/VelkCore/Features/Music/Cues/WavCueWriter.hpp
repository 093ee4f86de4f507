#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace velk {

// Why a WAV file's cues or tags were not written. The sentence is what().
class CueWriteError : public Error {
public:
    enum class Kind { unsupported, malformed, verificationFailed };

    static CueWriteError unsupported(const std::string& reason);
    static CueWriteError malformed();
    static CueWriteError verificationFailed();

    Kind kind() const noexcept { return kind_; }
    // The reason of `unsupported`; empty for the other kinds.
    const std::string& reason() const noexcept { return reason_; }

private:
    CueWriteError(Kind kind, std::string reason, const std::string& sentence)
        : Error(sentence), kind_(kind), reason_(std::move(reason)) {}
    Kind kind_;
    std::string reason_;
};

struct WavCueWriter {
    // The most cues a 'cue ' chunk's 32-bit size can describe.
    static constexpr std::int64_t maxCues = 178'956'970;

    // Replaces the file's 'cue ' chunks and LIST 'adtl' lists with `cues`
    // (sorted by frame, equal frames in the given order), appended after
    // every other chunk, which keeps its bytes and order. The new file is
    // written beside the old one, read back and checked (cues, audio, format
    // and every kept chunk) before it is swapped in; with `keepBackup` the
    // old file is first copied aside and the copy's path returned. Throws
    // CueWriteError or PosixError; the file is then as it was.
    static std::optional<std::filesystem::path> write(const std::vector<FileCue>& cues,
                                                      const std::filesystem::path& to, bool keepBackup,
                                                      FileSystemCalls& calls = FileSystemCalls::live());

    // As `write` without a backup, with `adtlTail` (whole sub-chunks) after
    // the labels in the LIST 'adtl' chunk, which is then written even when no
    // cue has a label. The check covers the tail byte for byte.
    static void writeWithListTail(const std::vector<FileCue>& cues, const std::vector<std::uint8_t>& adtlTail,
                                  const std::filesystem::path& to, FileSystemCalls& calls = FileSystemCalls::live());

    // The whole 'cue ' chunk of cues already sorted; ids count from 1.
    static std::vector<std::uint8_t> cueChunk(const std::vector<FileCue>& sorted);
    // The whole LIST 'adtl' chunk with one 'labl' per labelled cue; empty
    // when no cue has a label.
    static std::vector<std::uint8_t> adtlChunk(const std::vector<FileCue>& sorted);

    // Copies `of` to "<name>.bak" beside it, or "<name>.bak2", "<name>.bak3"…
    // when that is taken; never overwrites anything. Returns the copy's path;
    // throws PosixError (a full disk) and leaves no partial copy.
    static std::filesystem::path makeBackup(const std::filesystem::path& of);

private:
    static std::optional<std::filesystem::path> write(const std::vector<FileCue>& cues,
                                                      const std::vector<std::uint8_t>* adtlTail,
                                                      const std::filesystem::path& to, bool keepBackup,
                                                      FileSystemCalls& calls);
};

// Copies `length` bytes from the start of `fromFD` to the start of `toFD`
// with copy_file_range (shared extents where the file system has them),
// falling back to read and write. Throws PosixError; a source that ends early
// is an EIO.
void copyFileBytes(int fromFD, int toFD, std::int64_t length);

}  // namespace velk
