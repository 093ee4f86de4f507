#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk {

// A tokenizer's vocabulary file, a JSON object of symbol to id, read into
// (symbol, id) pairs in file order (a repeated symbol appears twice; the
// later pair is the one that counts, as a JSON object reads).
class TokenizerVocabulary {
public:
    // Throws the file's read error; Error "The tokenizer file … is not valid
    // JSON." on a syntax error anywhere, even after a value of the wrong kind;
    // ModelLoadError::failed("invalid tokenizer vocabulary") when the document
    // is not one object of 32-bit integers, and a sentence naming the file
    // when it cannot be read or gives an id that is negative or taken
    // (TokenizerFiles).
    explicit TokenizerVocabulary(const std::filesystem::path& file);

    // Views into this object: valid while it lives.
    const std::vector<std::pair<std::string_view, std::int32_t>>& entries() const { return entries_; }

private:
    bool readPlain();
    void readAny(const std::filesystem::path& file);

    std::string text_;
    std::string decoded_;  // symbols written with escapes, spelled out
    std::vector<std::pair<std::string, std::int32_t>> owned_;  // what the general parse read
    std::vector<std::pair<std::string_view, std::int32_t>> entries_;
};

}  // namespace velk
