/*
 * Builds and combines bit sets one 64-bit word at a time. Equality and the population count read
 * whole words, so the operations rely on the unused high bits of the last word being 0, and those
 * that could set them end with clearPadding. A broken size contract prints a message and aborts.
 */
#include "VelkCore/Support/DataStructures/BitSet.hpp"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace velk {

namespace detail {

void bitSetContractFailure(const char* what) {
    std::fprintf(stderr, "BitSet: %s\n", what);
    std::abort();
}

}  // namespace detail

namespace {

std::size_t wordCount(std::int64_t count) {
    // Checked before the addition below, which could otherwise overflow. 64 bits take one word, 65
    // take two and 0 take none.
    if (count > std::numeric_limits<std::int64_t>::max() - 64) detail::bitSetContractFailure("bit count too large");
    return static_cast<std::size_t>((count + 63) / 64);
}

// Word-wise loops over whole rounds of eight words first; the compiler turns
// them into vector instructions.
template <class Op>
void eachWord(std::vector<std::uint64_t>& into, const std::vector<std::uint64_t>& other, Op op) {
    const std::size_t n = into.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        for (std::size_t k = 0; k < 8; ++k) into[i + k] = op(into[i + k], other[i + k]);
    }
    for (; i < n; ++i) into[i] = op(into[i], other[i]);
}

// eachWord indexes both vectors by the size of the first, so a shorter second one would be read
// past its end. Counts must match exactly: 65 and 100 bits are refused though both fill two words.
void requireSameCount(const BitSet& a, const BitSet& b) {
    if (a.count != b.count) detail::bitSetContractFailure("bit sets of different counts");
}

}  // namespace

BitSet::BitSet(std::int64_t count, bool repeating) : count(count < 0 ? 0 : count) {
    words.assign(wordCount(this->count), repeating ? ~std::uint64_t{0} : 0);
    clearPadding();
}

BitSet BitSet::withWords(std::int64_t count, std::vector<std::uint64_t> words) {
    BitSet set;
    set.count = count < 0 ? 0 : count;
    if (words.size() != wordCount(set.count)) detail::bitSetContractFailure("word count does not match bit count");
    set.words = std::move(words);
    set.clearPadding();
    return set;
}

BitSet BitSet::withRows(std::int64_t count, const std::vector<std::int32_t>& rows) {
    BitSet set(count, false);
    for (const std::int32_t row : rows) {
        // Row 70 lands in word 1 (70 >> 6) at bit 6 (70 & 63). A repeated row sets the same bit
        // again.
        if (row >= 0 && row < set.count) set.words[static_cast<std::size_t>(row >> 6)] |= std::uint64_t{1} << (row & 63);
    }
    return set;
}

BitSet operator&(const BitSet& a, const BitSet& b) {
    requireSameCount(a, b);
    BitSet out = a;
    eachWord(out.words, b.words, [](std::uint64_t x, std::uint64_t y) { return x & y; });
    return out;
}

BitSet operator|(const BitSet& a, const BitSet& b) {
    requireSameCount(a, b);
    BitSet out = a;
    eachWord(out.words, b.words, [](std::uint64_t x, std::uint64_t y) { return x | y; });
    return out;
}

void BitSet::subtract(const BitSet& other) {
    requireSameCount(*this, other);
    // Can only clear bits, so the padding stays 0 without another pass.
    eachWord(words, other.words, [](std::uint64_t x, std::uint64_t y) { return x & ~y; });
}

void BitSet::invert() {
    for (auto& word : words) word = ~word;
    clearPadding();
}

std::int64_t BitSet::populationCount() const {
    std::int64_t total = 0;
    for (const auto word : words) total += std::popcount(word);
    return total;
}

std::vector<std::uint8_t> BitSet::bytes() const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = (words[static_cast<std::size_t>(i >> 6)] >> (i & 63)) & 1;
    return out;
}

void BitSet::clearPadding() {
    // With 70 bits the tail is 6 and the last word keeps its low six bits. A tail of 0 means a
    // full last word, which the mask would wipe out.
    const auto tail = count % 64;
    if (tail != 0 && !words.empty()) words.back() &= (std::uint64_t{1} << tail) - 1;
}

}  // namespace velk
