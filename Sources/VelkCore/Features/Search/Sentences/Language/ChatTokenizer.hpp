#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/ML/Tokenizers/BPETokenizer.hpp"

namespace velk {

// The tokenizer and chat form of a ChatML instruction checkpoint (SmolLM2),
// read from its own files: vocab.json and merges.txt for the byte-level
// pairs, tokenizer.json for the special tokens, tokenizer_config.json for the
// chat template. Immutable once built.
class ChatTokenizer {
public:
    // Throws ModelLoadError::failed naming the file at fault.
    explicit ChatTokenizer(const std::filesystem::path& folder);

    // Token ids of a text in which special tokens stand as themselves.
    std::vector<std::int32_t> encode(std::string_view text) const;
    // The text of ids; special tokens are left out.
    std::string decode(const std::vector<std::int32_t>& ids) const;

    // The chat of one system and one user message, ready for the assistant's
    // turn, as the checkpoint's template renders it.
    static std::string chat(std::string_view system, std::string_view user);

    std::int32_t endOfTurn() const { return endOfTurn_; }

private:
    std::unique_ptr<BPETokenizer> bpe_;
    std::vector<std::pair<std::string, std::int32_t>> special_;  // longest first
    std::vector<std::string> symbols_;                             // by id
    std::vector<bool> isSpecial_;                                  // by id
    std::int32_t endOfTurn_ = -1;
};

}  // namespace velk
