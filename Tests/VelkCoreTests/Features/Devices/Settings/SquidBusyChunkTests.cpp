// The "busy" payload: the bytes a new payload holds, cue sets, what decodes
// and what a patch may change.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"
#include "VelkCore/Features/Devices/Settings/SquidBusyChunk.hpp"

namespace velk::squidbusytests {
namespace {

using Bytes = std::vector<std::uint8_t>;

const SampleParameterSpec& spec() { return SampleParameterSpec::squidSalmple(); }

// Reads four bytes, lowest first. Each byte is widened to unsigned before its shift, because a
// promoted int could overflow when a byte of 0x80 or more moves up 24 bits. Nothing checks the
// bounds, so tests assert the size or build a full payload first.
std::uint32_t word32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t word16(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] | b[at + 1] << 8); }
// Stores the low byte first, matching word16.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}

struct CueSet {
    std::uint32_t start, end, loop;
    bool operator==(const CueSet&) const = default;
};

// Byte 1680 holds the number of sets. They start at 912 and take 12 bytes each: start, end, loop.
// Room for 64 sets ends at 912 + 64 * 12 = 1680, right where the count lies.
std::vector<CueSet> cueSetsOf(const Bytes& payload) {
    std::vector<CueSet> sets;
    for (std::size_t i = 0; i < payload[1680]; ++i)
        sets.push_back({word32(payload, 912 + 12 * i), word32(payload, 916 + 12 * i), word32(payload, 920 + 12 * i)});
    return sets;
}

// Cue positions count two units per frame, so the default 1000 frames give the end position 2000
// seen throughout these tests.
Bytes encoded(const SampleParameterValues& values, std::optional<std::int64_t> channel, std::int64_t frames = 1000,
              const std::vector<std::int64_t>& markers = {}) {
    return SquidBusyChunk::encode(values, channel, frames, markers, spec());
}

// An older payload: the magic, its version, and `length` bytes in all.
Bytes olderPayload(std::uint8_t version, std::size_t length) {
    // Built in the current layout, then cut or zero-filled to the length. Only the first byte is
    // replaced, so the other three magic bytes stay valid and a refusal comes from the version or
    // the length.
    Bytes b = encoded({}, 3);
    b.resize(length);
    b[0] = version;
    return b;
}

TEST(SquidBusyChunk, ANewPayloadHoldsTheFixedBytesAndEveryDefault) {
    const Bytes p = encoded({}, 3);
    ASSERT_EQ(p.size(), 1936u);
    // The first byte, 0x77, is 119: the version sits in the lowest byte of the magic word.
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), (Bytes{0x77, 0x56, 0x34, 0x12}));
    EXPECT_EQ(word32(p, 8), 0u);
    EXPECT_EQ(word32(p, 16), 2000u);
    EXPECT_EQ(word32(p, 20), 2000u);
    EXPECT_EQ(word32(p, 28), 0u);
    EXPECT_EQ(cueSetsOf(p), (std::vector<CueSet>{{0, 2000, 0}}));
    // The channel is stored counting from zero, twice: channel 3 gives 2. Without a channel the
    // byte is 0, as checked at the end.
    EXPECT_EQ(p[62], 2);
    EXPECT_EQ(p[63], 2);
    EXPECT_EQ(p[24], 0);  // bits 16
    // The default level 30 fits 30 * 32767 / 50 = 19660.2 with the fraction dropped; level 50
    // gives the full 32767.
    EXPECT_EQ(word16(p, 60), 19660);
    EXPECT_EQ(word16(p, 58), 32767);
    EXPECT_EQ(word16(p, 50), 0);  // filter off at frequency 99
    EXPECT_EQ(word16(p, 1684), 1000);
    EXPECT_EQ(p[43], 4);
    EXPECT_EQ(word32(p, 72), 0xFFFFFFFFu);
    EXPECT_EQ(p[904], 4);
    EXPECT_EQ(p[908], 2);

    // Channel 7 doesn't take the requested speed of 70: a fixed word, 32750, is written instead,
    // and it decodes as 50.
    const Bytes seventh = encoded({{{"speed", 70}}}, 7);
    EXPECT_EQ(word16(seventh, 58), 32750);
    EXPECT_EQ(seventh[62], 6);
    EXPECT_EQ(seventh[63], 6);
    const Bytes unknown = encoded({}, std::nullopt);
    EXPECT_EQ(unknown[62], 0);
    EXPECT_EQ(word16(unknown, 58), 32767);
}

TEST(SquidBusyChunk, CueSetsRunFromMarkerToMarker) {
    struct Case {
        std::vector<std::int64_t> markers;
        std::vector<CueSet> sets;
    };
    // In the first case the markers are sorted, the repeated 100 counts once and 5000 is dropped
    // as past the 1000 frames. That leaves 100 and 300, doubled to 200 and 600. Each set ends
    // where the next starts, the last at 2000, and loops to its own start. In the second, a marker
    // at 0 coincides with the first set's start and adds no empty set.
    const std::vector<Case> cases = {
        {{300, 100, 100, 5000}, {{0, 200, 0}, {200, 200, 200}, {200, 600, 200}, {600, 2000, 600}}},
        {{0, 500}, {{0, 1000, 0}, {1000, 2000, 1000}}},
        {{-5, 1000}, {{0, 2000, 0}}},  // outside the sample: none left
    };
    for (const Case& c : cases) {
        const Bytes p = encoded({}, 1, 1000, c.markers);
        EXPECT_EQ(cueSetsOf(p), c.sets);
        // The header repeats the first cue set, so these words must change together with the table
        // at 912.
        EXPECT_EQ(word32(p, 8), c.sets.front().start);
        EXPECT_EQ(word32(p, 16), c.sets.front().end);
        EXPECT_EQ(word32(p, 28), c.sets.front().loop);
    }

    std::vector<std::int64_t> seventy;
    for (std::int64_t i = 1; i <= 70; ++i) seventy.push_back(i * 10);
    const auto sets = cueSetsOf(encoded({}, 1, 1000, seventy));
    // Seventy markers and the start would make 71 sets, but only the first 64 are kept. The last
    // one runs from marker 63 to marker 64, 1260 to 1280; it isn't stretched to the end of the
    // sample at 2000.
    ASSERT_EQ(sets.size(), 64u);
    for (const CueSet& set : sets) EXPECT_NE(set.end, 2000u);
}

TEST(SquidBusyChunk, PositionsBeyondThirtyTwoBitsAreComputedWide) {
    // 2^31 frames make 2^32 half-frames: the low 32 bits, not an overflow.
    const std::int64_t frames = std::int64_t(1) << 31;
    const Bytes p = encoded({}, 1, frames, {frames - 1});
    EXPECT_EQ(word32(p, 20), 0u);
    // The last marker doubles to 4294967294, which still fits in 32 unsigned bits but not in a
    // signed 32-bit sum.
    EXPECT_EQ(cueSetsOf(p).back().start, std::uint32_t((frames - 1) * 2));
}

TEST(SquidBusyChunk, OnlyReadablePayloadsDecode) {
    Bytes otherMagic = encoded({}, 1);
    otherMagic[2] = 0x35;
    // Version 114 is refused even at full length. Version 118 needs at least 1848 bytes and 119
    // needs 1936, so each is tried one byte short. Three bytes can't hold the magic.
    const std::vector<Bytes> refused = {olderPayload(114, 1936), otherMagic, olderPayload(118, 1847),
                                        olderPayload(119, 1935), Bytes{0x77, 0x56, 0x34}};
    for (const Bytes& p : refused) EXPECT_FALSE(SquidBusyChunk::decode(p, spec())) << p.size();

    // The shortest readable length for version 118. Its quant byte is at 819; the 9 at 907 is
    // there to show that the current layout isn't applied to an older payload.
    Bytes old = olderPayload(118, 1848);
    old[819] = 5;
    old[907] = 9;
    const auto reading = SquidBusyChunk::decode(old, spec());
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->version, 118);
    EXPECT_FALSE(reading->hasPitch);
    EXPECT_EQ(reading->values["quant"], 5);
    EXPECT_FALSE(reading->values.isSet("pitch"));

    Bytes newer = encoded({{{"quant", 9}}}, 1);
    newer[0] = 125;  // later versions share the current layout
    const auto later = SquidBusyChunk::decode(newer, spec());
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->hasPitch);
    EXPECT_EQ(later->values["quant"], 9);
}

TEST(SquidBusyChunk, EveryValueInRangeReadsBackAsWritten) {
    for (const SampleParameter& parameter : spec().parameters) {
        // Channel 5 is used because the high channels would replace the speed. Quant still reads
        // back there, although its note names channels 6 to 8: encoding doesn't drop it. The cap
        // of 400 keeps the loop short for any wider range.
        for (std::int64_t v = parameter.minimum; v <= std::min<std::int64_t>(parameter.maximum, 400); ++v) {
            const auto reading = SquidBusyChunk::decode(encoded({{{parameter.id, v}}}, 5), spec());
            ASSERT_TRUE(reading);
            EXPECT_EQ(reading->values[parameter.id], v) << parameter.id;
        }
    }
    const auto all = SquidBusyChunk::decode(encoded({}, 2), spec());
    ASSERT_TRUE(all);
    for (const SampleParameter& parameter : spec().parameters)
        EXPECT_EQ(all->values[parameter.id], parameter.defaultValue) << parameter.id;
}

TEST(SquidBusyChunk, OddBytesReadClamped) {
    struct Case {
        std::size_t offset;
        std::uint16_t word;
        const char* id;
        std::int64_t expected;
    };
    // The word at 50 holds the frequency code times 16 plus the type in the low four bits. Codes
    // run downwards, 40 per step: 3975 is frequency 0 and 55 is 98, since 3975 - 98 * 40 = 55.
    // Code 0 stands for 99, and a code above 3975 reads as 0.
    const std::vector<Case> cases = {
        {24, 40, "bits", 16},
        {50, 3975 * 16, "filterFrequency", 0},
        {50, 4095 * 16 + 2, "filterFrequency", 0},
        {50, 15, "filterFrequency", 99},       // code 0 whatever the type
        {50, 55 * 16 + 2, "filterFrequency", 98},
        {50, 55 * 16 + 2, "filterType", 2},
        {58, 32750, "speed", 50},
        {58, 0xFFFF, "speed", 99},
        {38, 7, "reverse", 1},
    };
    for (const Case& c : cases) {
        Bytes p = encoded({}, 1);
        // These two settings are single bytes; writing a word would also overwrite the byte after
        // them.
        if (c.offset == 24 || c.offset == 38)
            p[c.offset] = std::uint8_t(c.word);
        else
            put16(p, c.offset, c.word);
        const auto reading = SquidBusyChunk::decode(p, spec());
        ASSERT_TRUE(reading);
        EXPECT_EQ(reading->values[c.id], c.expected) << c.id << " " << c.word;
    }
}

TEST(SquidBusyChunk, APatchWritesOnlyStoredValues) {
    // Patching asks for more than decoding does: version 118 can be read but not patched, and a
    // version 119 payload must have its full 1936 bytes.
    EXPECT_FALSE(SquidBusyChunk::patch(olderPayload(118, 1936), {{{"level", 40}}}, 1, spec()));
    EXPECT_FALSE(SquidBusyChunk::patch(olderPayload(119, 1900), {{{"level", 40}}}, 1, spec()));

    // Speed 70 is stored so that patching for channel 6 visibly changes both speed bytes at 58 and
    // 59, though only the level was given. The channel bytes at 62 and 63 aren't in any expected
    // list: a patch leaves them as they were.
    Bytes original = encoded({{{"speed", 70}}}, 2);
    original.push_back(0xAB);  // a longer payload keeps its tail
    const struct {
        std::optional<std::int64_t> channel;
        std::vector<std::size_t> changed;
    } cases[] = {{2, {60, 61}}, {std::nullopt, {60, 61}}, {6, {58, 59, 60, 61}}};
    for (const auto& c : cases) {
        const auto patched = SquidBusyChunk::patch(original, {{{"level", 40}}}, c.channel, spec());
        ASSERT_TRUE(patched);
        ASSERT_EQ(patched->size(), original.size());
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < original.size(); ++i)
            if ((*patched)[i] != original[i]) changed.push_back(i);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(SquidBusyChunk::decode(*patched, spec())->values["level"], 40);
    }

    // The filter word keeps the half it was not given.
    const Bytes filtered = encoded({{{"filterType", 3}, {"filterFrequency", 10}}}, 1);
    const auto typeOnly = SquidBusyChunk::patch(filtered, {{{"filterType", 1}}}, 1, spec());
    const auto reading = SquidBusyChunk::decode(*typeOnly, spec());
    EXPECT_EQ(reading->values["filterType"], 1);
    EXPECT_EQ(reading->values["filterFrequency"], 10);
    const auto frequencyOnly = SquidBusyChunk::patch(filtered, {{{"filterFrequency", 99}}}, 1, spec());
    // Frequency 99 becomes code 0 and the type 3 stays in the low bits, so the word is 0 * 16 + 3.
    EXPECT_EQ(word16(*frequencyOnly, 50), 3);
}

TEST(SquidBusyChunk, AnotherTableWritesAndReadsOnlyItsIds) {
    SampleParameterSpec levelOnly;
    levelOnly.parameters = {*spec().parameter("level")};
    // The table decides what is written, not the values: speed 70 has no entry here, so its word
    // stays 0 and doesn't even get the usual default. Decoding likewise returns the level alone.
    const Bytes p = SquidBusyChunk::encode({{{"speed", 70}, {"level", 50}}}, 1, 10, {}, levelOnly);
    EXPECT_EQ(word16(p, 60), 32767);
    EXPECT_EQ(word16(p, 58), 0);
    EXPECT_EQ(p[24], 0);
    EXPECT_EQ(word16(p, 1684), 0);
    const auto reading = SquidBusyChunk::decode(p, levelOnly);
    EXPECT_EQ(reading->values.values, (std::map<std::string, std::int64_t>{{"level", 50}}));
}

}  // namespace
}  // namespace velk::squidbusytests
