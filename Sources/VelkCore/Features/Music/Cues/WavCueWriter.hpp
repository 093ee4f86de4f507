#pragma once

#include <filesystem>
#include <string>

#include "VelkCore/Support/Error.hpp"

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
    // Copies `of` to "<name>.bak" beside it, or "<name>.bak2", "<name>.bak3"…
    // when that is taken; never overwrites anything. Returns the copy's path;
    // throws PosixError (a full disk) and leaves no partial copy.
    static std::filesystem::path makeBackup(const std::filesystem::path& of);
};

// Copies `length` bytes from the start of `fromFD` to the start of `toFD`
// with copy_file_range (shared extents where the file system has them),
// falling back to read and write. Throws PosixError; a source that ends early
// is an EIO.
void copyFileBytes(int fromFD, int toFD, std::int64_t length);

}  // namespace velk
