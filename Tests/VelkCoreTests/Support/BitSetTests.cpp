/*
 * Pins down the bit set, the ID set built on it and the map from an ID to its row. The tests
 * compare stored words and flat arrays as well as answers, so a change of layout fails here even
 * when lookups still work. Bits live in 64-bit words, and those past the count must stay zero,
 * because equality, population and iteration work on whole words. The ID types use dense storage
 * where the range allows it and fall back to sparse storage elsewhere, with the same answers from
 * both.
 */
#include <gtest/gtest.h>

#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "VelkCore/Support/DataStructures/BitSet.hpp"
#include "VelkCore/Support/DataStructures/IDSet.hpp"

using namespace velk;

namespace {

std::vector<std::int64_t> setIndices(const BitSet& set) {
    std::vector<std::int64_t> out;
    for (auto i : set.setBits()) out.push_back(i);
    return out;
}

}  // namespace

TEST(BitSetTest, ConstructionKeepsThePaddingClear) {
    // 70 bits need two words, the second holding 70 - 64 = 6 bits, hence 0x3F. A negative count
    // acts as zero and has no words.
    struct Case {
        std::int64_t count;
        bool repeating;
        std::vector<std::uint64_t> words;
        std::int64_t population;
    } cases[] = {
        {70, true, {~0ull, 0x3F}, 70},
        {64, true, {~0ull}, 64},
        {0, true, {}, 0},
        {-5, true, {}, 0},
        {3, false, {0}, 0},
    };
    for (const auto& c : cases) {
        BitSet set(c.count, c.repeating);
        EXPECT_EQ(set.words, c.words) << c.count;
        EXPECT_EQ(set.population(), c.population) << c.count;
        set.invert();
        // Inverting must flip just the bits below the count: 3 clear bits become 3 set ones, not
        // 64.
        EXPECT_EQ(set.populationCount(), std::max<std::int64_t>(c.count, 0) - c.population) << c.count;
    }
    BitSet full(70, true);
    full.invert();
    EXPECT_EQ(full.words, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_TRUE(setIndices(BitSet(0, true)).empty());

    // Words handed in from outside are masked as well: 0xFF cut to 3 bits leaves 0x7.
    EXPECT_EQ(BitSet::withWords(3, {0xFF}).words, std::vector<std::uint64_t>{0x7});
    // Rows outside 0 to 9, here 10 and -1, are dropped, and the repeated 1 sets its bit once.
    EXPECT_EQ(BitSet::withRows(10, {1, 9, 10, -1, 1}).bytes(),
              (std::vector<std::uint8_t>{0, 1, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(setIndices(BitSet(200, [](std::int64_t i) { return i % 70 == 3; })),
              (std::vector<std::int64_t>{3, 73, 143}));
}

TEST(BitSetTest, IteratesAndCombinesWordByWord) {
    // 131 bits span three words. The bits set are inside the first word, at the very start of the
    // second and at bit 2 of the third, so the walk has to cross both word borders.
    BitSet set(131, false);
    set[3] = true;
    set[64] = true;
    set[130] = true;
    EXPECT_EQ(setIndices(set), (std::vector<std::int64_t>{3, 64, 130}));
    auto bits = set.setBitIndices();
    EXPECT_EQ(bits.next(), 3);
    EXPECT_EQ(bits.next(), 64);
    EXPECT_EQ(bits.next(), 130);
    EXPECT_EQ(bits.next(), std::nullopt);

    BitSet small(3, false);
    small[1] = true;
    EXPECT_TRUE(small[1]);
    EXPECT_FALSE(small[2]);
    EXPECT_EQ(small.bytes(), (std::vector<std::uint8_t>{0, 1, 0}));

    // Over more than one round of eight words.
    const BitSet even(1000, [](std::int64_t i) { return i % 2 == 0; });
    // 1000 bits take 16 words, the last one partly used.
    const BitSet third(1000, [](std::int64_t i) { return i % 3 == 0; });
    EXPECT_EQ((even & third), BitSet(1000, [](std::int64_t i) { return i % 6 == 0; }));
    EXPECT_EQ((even | third), BitSet(1000, [](std::int64_t i) { return i % 2 == 0 || i % 3 == 0; }));
    BitSet rest = even;
    rest.subtract(third);
    EXPECT_EQ(rest, BitSet(1000, [](std::int64_t i) { return i % 2 == 0 && i % 3 != 0; }));
    // There are 500 even numbers below 1000, and 167 of them, 0 to 996, are multiples of 6, which
    // leaves 333.
    EXPECT_EQ(rest.population(), 333);
}

// A set-bit sequence only views the words it walks, so one made from a
// temporary set or word array would read freed memory once the loop runs.
template <class Set>
constexpr bool walksTemporarySet = requires(Set&& set) { std::move(set).setBits(); };
template <class Set>
constexpr bool walksTemporaryIndices = requires(Set&& set) { std::move(set).setBitIndices(); };
constexpr bool walksTemporaryWords = std::is_constructible_v<BitSet::SetBits, std::vector<std::uint64_t>&&>;

TEST(BitSetTest, SetBitsAreNeverMadeFromATemporary) {
    EXPECT_FALSE(walksTemporarySet<BitSet>);
    EXPECT_FALSE(walksTemporaryIndices<BitSet>);
    EXPECT_FALSE(walksTemporaryWords);
    // A named set still walks, also through a const reference.
    const BitSet both = BitSet(130, true) & BitSet(130, [](std::int64_t i) { return i > 127; });
    // Bits 128 and 129 are all that the last word of a 130-bit set holds, so stray padding would
    // show up here as extra indices.
    EXPECT_EQ(setIndices(both), (std::vector<std::int64_t>{128, 129}));
    std::vector<std::uint64_t> words{0b101};
    EXPECT_EQ(BitSet::SetBits(words).next(), 0);
}

TEST(BitSetDeathTest, BrokenContractsStopTheProgram) {
    BitSet set(10, false);
    // The cast picks the const operator[], the reading one. Index 10 is the first past the end of
    // 10 bits.
    EXPECT_DEATH((void)static_cast<const BitSet&>(set)[10], "out of range");
    EXPECT_DEATH((void)(set & BitSet(11, false)), "different counts");
    // 65 bits need two words, so one word is refused rather than filled up with zeros.
    EXPECT_DEATH((void)BitSet::withWords(65, {0}), "word count");
}

TEST(IDSetTest, DenseIdsInBitsOthersSpilled) {
    IDSet ids(10);
    EXPECT_TRUE(ids.insert(5));
    EXPECT_FALSE(ids.insert(5));
    EXPECT_TRUE(ids.insert(-1));
    EXPECT_TRUE(ids.insert(11));
    EXPECT_FALSE(ids.insert(11));
    EXPECT_EQ(ids.count(), 3);
    // Of 5, -1 and 11 just the 5 lies in the dense range 0 to 10. The other two are spilled, so
    // count is 3 while the bits hold 1.
    EXPECT_EQ(ids.bits.population(), 1);
    for (std::int64_t id : {5, -1, 11}) EXPECT_TRUE(ids.contains(id)) << id;
    for (std::int64_t id : {0, 10, 12, -2}) EXPECT_FALSE(ids.contains(id)) << id;

    IDSet large(500'000'000);
    // The bits stop at maxBitID however large the requested range is, which bounds their memory.
    // 400,000,000 lies beyond that and is spilled, so the population below stays 1.
    EXPECT_EQ(large.bits.count, IDSet::maxBitID + 1);
    EXPECT_TRUE(large.insert(IDSet::maxBitID));
    EXPECT_TRUE(large.insert(400'000'000));
    EXPECT_TRUE(large.contains(400'000'000));
    EXPECT_EQ(large.bits.population(), 1);
    EXPECT_EQ(IDSet(-4).bits.count, 1);
}

TEST(IDRowMapTest, DenseWhenCheapSparseOtherwise) {
    const IDRowMap dense({10, 12, 11});
    EXPECT_EQ(dense.base, 10);
    // The slot is the ID minus base and the value is the row in the input: 12 is at row 1, so slot
    // 2 holds 1.
    EXPECT_EQ(dense.flat, (std::vector<std::int32_t>{0, 2, 1}));
    EXPECT_TRUE(dense.sparse.empty());
    EXPECT_EQ(dense[11], 2);
    // The smallest 64-bit value is here because subtracting base 10 from it does not fit the type,
    // and the lookup must still find nothing.
    for (std::int64_t id : {std::int64_t{13}, std::int64_t{9}, std::numeric_limits<std::int64_t>::min()}) EXPECT_EQ(dense[id], std::nullopt) << id;

    // The span of 4999 is above 4 × 2 + 1024 = 1032, so no flat array is made.
    const IDRowMap sparse({1, 5000});
    EXPECT_TRUE(sparse.flat.empty());
    EXPECT_EQ(sparse[5000], 1);
    EXPECT_EQ(sparse[2], std::nullopt);
    EXPECT_EQ(IDRowMap({1, 1032}).flat.size(), 1032u);  // 1031 < 4 × 2 + 1024

    // For a repeated ID the later row wins.
    EXPECT_EQ(IDRowMap({7, 7})[7], 1);
    // The distance between these two does not fit a signed 64-bit value. Wrapped, it would be -1
    // and look like a cheap dense range.
    const IDRowMap extremes({std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()});
    EXPECT_TRUE(extremes.flat.empty());
    EXPECT_EQ(extremes[std::numeric_limits<std::int64_t>::max()], 1);
    const IDRowMap empty(std::vector<std::int64_t>{});
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty[0], std::nullopt);
}
