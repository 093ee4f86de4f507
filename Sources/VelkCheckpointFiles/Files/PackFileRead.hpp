#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace velk {

// A file of a model pack that cannot be used: the message is one sentence
// beginning with the file's name ("config.json is not a regular file").
class PackFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace PackFileRead {

// Bounds on the small files of a pack, far above any real one: a file past
// its bound is damaged, not read.
inline constexpr std::uint64_t maxSettingsBytes = 4u << 20;     // config.json, io.json and the like
inline constexpr std::uint64_t maxVocabularyBytes = 64u << 20;  // vocab.json, merges.txt, tokenizer.json

// The whole file, which must be a regular file of at most `maxBytes`. It is
// opened without blocking (a FIFO in its place is refused, not waited for)
// and, unless `followLinks`, without following a link at its last step.
// Throws PackFileError.
std::string read(const std::filesystem::path& file, std::uint64_t maxBytes, bool followLinks = false);

}  // namespace PackFileRead

}  // namespace velk
