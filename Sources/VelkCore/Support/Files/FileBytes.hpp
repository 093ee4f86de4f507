#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

// Whole-file reads and writes of the small files the program keeps (settings,
// documents, manifests). Never for audio files.
namespace FileBytes {

// The file's bytes; nothing when it is missing, not a regular file or
// unreadable.
std::optional<std::string> read(const std::filesystem::path& file);

// Why readPlain gave nothing.
enum class PlainReadProblem { missing, link, notAFile, tooLarge, unreadable };
struct PlainRead {
    std::optional<std::string> bytes;
    PlainReadProblem problem = PlainReadProblem::missing;  // when there are no bytes
    std::int64_t size = 0;                                 // the file's size when it was too large
};
// The bytes of a regular file that is not a link and holds at most
// `maxBytes`, read with that bound even when the file grows meanwhile.
PlainRead readPlain(const std::filesystem::path& file, std::int64_t maxBytes);

// Writes the bytes to a new temporary file beside `file` and renames it into
// place (AtomicFileReplace); throws PosixError or the file layer's error and
// leaves the earlier file as it was.
void writeAtomically(const std::filesystem::path& file, std::string_view bytes);
// The same for a file only this user may read or write (mode 0600), whatever
// the earlier file's mode was.
void writeAtomicallyOwnerOnly(const std::filesystem::path& file, std::string_view bytes);

// Writes the bytes to `file`, which must not exist yet (mode 0666 less the
// umask); throws PosixError.
void writeNew(const std::filesystem::path& file, std::string_view bytes);

// Moves a file that could not be decoded to "<name>.bak" beside it (replacing
// an older one), so that the next save does not overwrite the user's data.
// Returns false when the move failed.
bool setAside(const std::filesystem::path& file);

}  // namespace FileBytes

}  // namespace velk
