#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velk {

// Byte-level byte-pair encoding in the manner of the GPT-2 and RoBERTa
// tokenizers: the token ids the CLAP text model takes. Immutable once built;
// any number of threads may encode at once.
class BPETokenizer {
public:
    static constexpr std::int32_t bos = 0;
    static constexpr std::int32_t pad = 1;
    static constexpr std::int32_t eos = 2;
    // Longest sequence encode() makes.
    static constexpr std::int64_t maxLength = 1 << 20;
    // Splits a text into the pieces that are encoded one by one: contractions,
    // letters, digits and other symbols each with an optional leading space,
    // and runs of white space.
    static constexpr std::string_view pattern =
        R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)";

    struct Encoding {
        std::vector<std::int32_t> ids;
        std::vector<std::int32_t> mask;  // 1 where ids holds a real position, 0 where it is padding

        bool operator==(const Encoding&) const = default;
    };

    // Reads a JSON vocabulary (symbol to id) and a merges file (one "left
    // right" pair a line, in priority order; "#version" lines ignored), both
    // checked as TokenizerFiles reads them. Throws the file's read or parse
    // error, or ModelLoadError::failed("invalid tokenizer vocabulary") when
    // the vocabulary is not an object of 32-bit integers.
    BPETokenizer(const std::filesystem::path& vocabURL, const std::filesystem::path& mergesURL);
    // Lines that are not two pieces split by one space are skipped; their
    // rank is still used up.
    BPETokenizer(const std::unordered_map<std::string, std::int32_t>& vocab, const std::vector<std::string>& merges);

    // [bos] + the text's first length - 2 tokens + [eos], cut to `length` and
    // padded with `pad`; `length` is clamped to 0 ... maxLength.
    Encoding encode(std::string_view text, std::int64_t length) const;
    // The vocabulary ids of the text alone; symbols outside the vocabulary are left out.
    std::vector<std::int32_t> tokenize(std::string_view text) const;

    // The character the byte-level symbols use for a byte, as UTF-8.
    static std::string byteCharacter(std::uint8_t byte);
    // Whether the symbol is one of those 256 characters.
    static bool isByteCharacter(std::string_view symbol);

private:
    // (left << 32 | right) -> (rank << 32 | joined), by symbol number.
    struct Merge {
        std::uint64_t pair = ~std::uint64_t(0);
        std::uint64_t rankAndJoined = 0;
    };
    static constexpr std::uint64_t noPair = ~std::uint64_t(0);  // symbol numbers stay below 2^31

    // `vocab`: (symbol, id) pairs, a later pair of a symbol winning.
    void build(const std::vector<std::pair<std::string_view, std::int32_t>>& vocab,
               const std::vector<std::string_view>& merges);
    void encodeWord(std::string_view piece, std::vector<std::int32_t>& out) const;
    const Merge* merge(std::uint64_t pair) const;

    // Open addressing, twice as many slots as merges.
    std::vector<Merge> mergeSlots_;
    std::int32_t byteSymbol_[256] = {};
    std::vector<std::int32_t> vocabID_;  // by symbol number; -1 outside the vocabulary
};

}  // namespace velk
