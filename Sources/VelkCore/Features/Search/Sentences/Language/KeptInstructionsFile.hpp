#pragma once

// The keys and values of a model's fixed instructions, kept in a file of the
// user's cache folder so that a new process reads them in place of reading
// the instructions through every layer again. One file per (weights, token
// ids, layout); any file that does not match all three, or whose bytes do
// not add up, is refused and made again.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velk {

namespace KeptInstructionsFile {

// What the keys and values' layout depends on: the decoder's sizes.
struct Shape {
    std::int64_t layers = 0, kvHeads = 0, headDim = 0;

    std::int64_t floatsPerPosition() const { return layers * 2 * kvHeads * headDim; }
    bool operator==(const Shape&) const = default;
};

// The most positions a file may hold: far above any instructions we send.
inline constexpr std::int64_t mostPositions = 4096;

// The weights' identity, 64 hex characters: the weight file's size, its
// modification time, its header (names, types, shapes and offsets of every
// tensor) and config.json, with the size and modification time of the
// runtime module that computes the values (another build may round them
// otherwise). Reads the header only, at most 100 MB of it. Throws
// std::runtime_error naming the file it could not read.
std::string weightsIdentity(const std::filesystem::path& package, const std::filesystem::path& runtime);

// The file in `folder` for these weights and ids.
std::filesystem::path fileFor(const std::filesystem::path& folder, const std::string& weights,
                              const std::vector<std::int32_t>& ids);

// The kept values, when `file` holds exactly those of these weights, ids and
// shape: nothing when it is absent, and nothing with a log line naming it when
// it is anything else (not a regular file, another size, another model's, a
// damaged payload).
std::optional<std::vector<float>> read(const std::filesystem::path& file, const std::string& weights,
                                       const std::vector<std::int32_t>& ids, const Shape& shape);
// Whether read() would take `file`, after the same checks (the payload's
// digest too, the same line when refused), its values read through and not
// kept: for a caller that only needs to know.
bool holds(const std::filesystem::path& file, const std::string& weights, const std::vector<std::int32_t>& ids,
           const Shape& shape);

// The most files a folder keeps: the ones read or written last stay, so
// files of replaced weights or instructions do not pile up.
inline constexpr std::size_t mostFiles = 4;

// Every use opens the folder once, never through a link: a folder that is a
// link is left as it is (logged once), and nothing is read or kept there.
// Each use also removes the temporary files of writes that never ended, when
// they are regular files of the writer's names that no process holds.

// Removes all but the `mostFiles` files of kept keys and values in `folder`
// read or written last: only regular files of the names fileFor() gives;
// anything else in it is left alone.
void prune(const std::filesystem::path& folder);

// Writes the file whole under a temporary name beside it (locked while it is
// written), then renames it over whatever has its name (a link is replaced,
// not followed), and prunes the folder; makes the folder. `cancelled` is asked
// between parts of the values: once it says so the temporary file goes and
// CancellationError is thrown. Throws std::exception, also when the folder is
// a link.
void write(const std::filesystem::path& file, const std::string& weights, const std::vector<std::int32_t>& ids,
           const Shape& shape, const std::vector<float>& values, const std::function<bool()>& cancelled = {});

}  // namespace KeptInstructionsFile

}  // namespace velk
