/*
 * Reads, builds and edits the binary chunk that carries a sample's settings, length and cue sets,
 * with multi-byte numbers stored low byte first. decode turns bytes into raw values and normalizes
 * them against the table. encode starts from zeros, fills in the fixed fields and cue sets, then
 * has write store the table's settings; patch copies an existing payload and has write change only
 * what is given. decode and patch check magic word, version and size before touching a setting.
 */
#include "VelkCore/Features/Devices/Settings/SquidBusyChunk.hpp"

#include <algorithm>
#include <map>
#include <string>

#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"

namespace velk {

namespace busy {
namespace {

// Byte offsets of the payload's fields.
namespace at {
constexpr std::size_t version = 0;
constexpr std::size_t firstStart = 8;
constexpr std::size_t firstEnd = 16;
constexpr std::size_t length = 20;
constexpr std::size_t bits = 24;
constexpr std::size_t loopMode = 25;
constexpr std::size_t firstLoop = 28;
constexpr std::size_t crossfade = 37;
constexpr std::size_t reverse = 38;
constexpr std::size_t marker43 = 43;
constexpr std::size_t decay = 44;
constexpr std::size_t attack = 46;
constexpr std::size_t filter = 50;
constexpr std::size_t filterResonance = 52;
constexpr std::size_t rate = 54;
constexpr std::size_t speed = 58;
constexpr std::size_t level = 60;
constexpr std::size_t channel = 62;
constexpr std::size_t channelAgain = 63;
constexpr std::size_t filled72 = 72;
// Where versions before the current one keep quantize; decode chooses between this and `quant`.
constexpr std::size_t oldQuant = 819;
constexpr std::size_t marker904 = 904;
constexpr std::size_t quant = 907;
constexpr std::size_t marker908 = 908;
// Sets of 12 bytes run from here to the count byte at 1680, which leaves room for (1680 - 912) /
// 12 = 64.
constexpr std::size_t cueSets = 912;
constexpr std::size_t cueSetCount = 1680;
constexpr std::size_t pitch = 1684;
}  // namespace at

// The low byte is zero because the version shares this word; stored low byte first, it is the
// payload's first byte.
constexpr std::uint32_t magic = 0x12345600;
constexpr std::size_t cueSetBytes = 12;

// No bounds check, so callers test the size first. Each byte is widened before its shift, because
// 0x80 or more shifted by 24 as an int would reach the sign bit.
std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
           std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24;
}

std::uint16_t u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

void set16(std::span<std::uint8_t> bytes, std::size_t offset, std::int64_t value) {
    bytes[offset] = std::uint8_t(value & 0xFF);
    bytes[offset + 1] = std::uint8_t((value >> 8) & 0xFF);
}

void set32(std::span<std::uint8_t> bytes, std::size_t offset, std::int64_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = std::uint8_t((value >> (8 * i)) & 0xFF);
}

// A setting of 0 to 99 as a 16-bit word: v x 655.35 with the fraction cut off,
// and back, rounded to the nearest (655.35 is 65535 / 100; no word lies
// exactly halfway, so integer arithmetic rounds as the division would).
std::int64_t scaledWord(std::int64_t value) { return value * 65535 / 100; }
// 50 is stored as 32767 (32767.5 cut off) and returns as (32767 * 200 + 65535) / 131070 = 50.
// Without the added half divisor it would come back as 49.
std::int64_t scaledValue(std::uint16_t word) { return (std::int64_t(word) * 200 + 65535) / (2 * 65535); }

// filterFrequency 99 is code 0; lower values count down from 3975.
std::int64_t frequencyCode(std::int64_t value) { return value >= 99 ? 0 : (98 - value) * 40 + 55; }
// The code is the upper 12 bits of the filter word. 98 is code 55 and each step down adds 40, so 0
// is 98 * 40 + 55 = 3975, which still fits under 4096; back, 98 - (3975 - 55) / 40 = 0.
std::int64_t frequencyValue(std::uint16_t word) {
    const std::int64_t code = word >> 4;
    return code == 0 ? 99 : 98 - (code - 55) / 40;
}

// Version byte when the payload starts with the magic word; nothing otherwise.
std::optional<int> versionOf(std::span<const std::uint8_t> payload) {
    // The size test comes first because u32 reads four bytes.
    if (payload.size() < 4 || (u32(payload, 0) & 0xFFFFFF00u) != magic) return std::nullopt;
    return int(payload[at::version]);
}

}  // namespace
}  // namespace busy

std::optional<SquidBusyChunk::Reading> SquidBusyChunk::decode(std::span<const std::uint8_t> payload,
                                                              const SampleParameterSpec& spec) {
    const auto version = busy::versionOf(payload);
    if (!version || *version < oldestReadableVersion) return std::nullopt;
    const bool current = *version >= currentVersion;
    // The size needed depends on the version, and no setting is read until it is met. Versions
    // above the current one are read by the current layout.
    if (payload.size() < (current ? size : size186)) return std::nullopt;

    std::map<std::string, std::int64_t> raw;
    raw["bits"] = payload[busy::at::bits] == 0 ? 16 : payload[busy::at::bits];
    raw["rate"] = payload[busy::at::rate];
    raw["speed"] = busy::scaledValue(busy::u16(payload, busy::at::speed));
    // Stored times ten, so 1000 gives 100. For an older version the id is left out of the raw
    // values.
    if (current) raw["pitch"] = busy::u16(payload, busy::at::pitch) / 10;
    raw["quant"] = payload[current ? busy::at::quant : busy::at::oldQuant];
    const std::uint16_t filter = busy::u16(payload, busy::at::filter);
    raw["filterType"] = filter & 0x0F;
    raw["filterFrequency"] = busy::frequencyValue(filter);
    raw["filterResonance"] = busy::scaledValue(busy::u16(payload, busy::at::filterResonance));
    raw["level"] = busy::scaledValue(busy::u16(payload, busy::at::level));
    raw["attack"] = busy::scaledValue(busy::u16(payload, busy::at::attack));
    raw["decay"] = busy::scaledValue(busy::u16(payload, busy::at::decay));
    raw["loopMode"] = payload[busy::at::loopMode];
    raw["crossfade"] = payload[busy::at::crossfade];
    raw["reverse"] = payload[busy::at::reverse] != 0 ? 1 : 0;
    return Reading{*version, current, SampleParameterValues::normalized(raw, spec)};
}

// `into` must reach at least 1686 bytes, the end of the pitch word; both callers bring `size`
// bytes or more. Without `all`, a setting with no stored value leaves its bytes alone, apart from
// the speed rule below.
void SquidBusyChunk::write(const SampleParameterValues& values, std::span<std::uint8_t> into,
                           std::optional<std::int64_t> channel, const SampleParameterSpec& spec, bool all) {
    // The value to write for an id: stored, else the default when writing
    // everything; nothing for ids the table lacks.
    const auto toWrite = [&](std::string_view id) -> std::optional<std::int64_t> {
        const auto parameter = spec.parameter(id);
        if (!parameter) return std::nullopt;
        if (const auto stored = values[id]) return stored;
        return all ? std::optional(parameter->defaultValue) : std::nullopt;
    };
    const auto byte = [&](std::string_view id, std::size_t offset) {
        if (const auto v = toWrite(id)) into[offset] = std::uint8_t(*v & 0xFF);
    };
    const auto scaled = [&](std::string_view id, std::size_t offset) {
        if (const auto v = toWrite(id)) busy::set16(into, offset, busy::scaledWord(*v));
    };

    // 16 is stored as 0, which decode turns back into 16.
    if (const auto v = toWrite("bits")) into[busy::at::bits] = std::uint8_t(*v == 16 ? 0 : *v & 0xFF);
    byte("rate", busy::at::rate);
    // From firstFixedSpeedChannel up, a fixed word replaces the sample's speed, even in a patch
    // that gives no speed.
    if (channel && *channel >= firstFixedSpeedChannel)
        busy::set16(into, busy::at::speed, fixedSpeedWord);
    else
        scaled("speed", busy::at::speed);
    if (const auto v = toWrite("pitch")) busy::set16(into, busy::at::pitch, *v * 10);
    byte("quant", busy::at::quant);

    const auto type = toWrite("filterType");
    const auto frequency = toWrite("filterFrequency");
    if (type || frequency) {
        // If only one half is given, the other comes from the bytes already there, so patching the
        // kind keeps the frequency. Kind 1 with frequency 98 gives 1 + 55 * 16 = 881.
        const std::uint16_t old = busy::u16(into, busy::at::filter);
        const std::int64_t nibble = type ? (*type & 0x0F) : (old & 0x0F);
        const std::int64_t code = frequency ? busy::frequencyCode(*frequency) : (old >> 4);
        busy::set16(into, busy::at::filter, nibble + code * 16);
    }
    scaled("filterResonance", busy::at::filterResonance);
    scaled("level", busy::at::level);
    scaled("attack", busy::at::attack);
    scaled("decay", busy::at::decay);

    byte("loopMode", busy::at::loopMode);
    byte("crossfade", busy::at::crossfade);
    byte("reverse", busy::at::reverse);
}

// Positions come out doubled. 1000 frames with markers 600 and 300 give start, end and loop of (0,
// 600, 0), (600, 1200, 600) and (1200, 2000, 1200). Markers outside 0 to frames - 1 are dropped.
std::vector<SquidBusyChunk::CueSet> SquidBusyChunk::cueSets(std::int64_t frames,
                                                            const std::vector<std::int64_t>& markers) {
    std::vector<std::int64_t> inside;
    for (const std::int64_t m : markers)
        if (m >= 0 && m < frames) inside.push_back(m);
    std::sort(inside.begin(), inside.end());
    const std::int64_t end = 2 * frames;
    // The result is never empty, which encode relies on when it takes front().
    if (inside.empty()) return {{0, end, 0}};

    std::vector<CueSet> sets;
    // A marker at 0 already opens the first set, so no lead-in is needed.
    if (inside.front() > 0) sets.push_back({0, 2 * inside.front(), 0});
    for (std::size_t i = 0; i + 1 < inside.size(); ++i)
        sets.push_back({2 * inside[i], 2 * inside[i + 1], 2 * inside[i]});
    sets.push_back({2 * inside.back(), end, 2 * inside.back()});
    // Later sets are dropped, so the last one kept ends at the following marker, not at the end of
    // the sample.
    if (sets.size() > maxCueSets) sets.resize(maxCueSets);
    return sets;
}

std::vector<std::uint8_t> SquidBusyChunk::encode(const SampleParameterValues& values,
                                                 std::optional<std::int64_t> channel, std::int64_t frames,
                                                 const std::vector<std::int64_t>& markers,
                                                 const SampleParameterSpec& spec) {
    std::vector<std::uint8_t> bytes(size, 0);
    busy::set32(bytes, busy::at::version, std::int64_t(busy::magic) | currentVersion);
    bytes[busy::at::marker43] = 4;
    for (std::size_t i = 0; i < 4; ++i) bytes[busy::at::filled72 + i] = 0xFF;
    bytes[busy::at::marker904] = 4;
    bytes[busy::at::marker908] = 2;
    busy::set32(bytes, busy::at::length, 2 * frames);

    const auto sets = cueSets(frames, markers);
    bytes[busy::at::cueSetCount] = std::uint8_t(sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const std::size_t slot = busy::at::cueSets + i * busy::cueSetBytes;
        busy::set32(bytes, slot, sets[i].start);
        busy::set32(bytes, slot + 4, sets[i].end);
        busy::set32(bytes, slot + 8, sets[i].loop);
    }
    // Repeats the first cue set in the header fields; both copies come from one list, so they
    // agree.
    busy::set32(bytes, busy::at::firstStart, sets.front().start);
    busy::set32(bytes, busy::at::firstEnd, sets.front().end);
    busy::set32(bytes, busy::at::firstLoop, sets.front().loop);

    if (channel) {
        // Channels count from 1 in the code and from 0 in the file, so channel 6 is stored as 5.
        // With no channel both bytes stay 0, the same as for channel 1.
        bytes[busy::at::channel] = std::uint8_t((*channel - 1) & 0xFF);
        bytes[busy::at::channelAgain] = std::uint8_t((*channel - 1) & 0xFF);
    }
    // Passing true writes the defaults of missing settings; left at zero, level would decode as 0
    // instead of its default.
    write(values, bytes, channel, spec, true);
    return bytes;
}

std::optional<std::vector<std::uint8_t>> SquidBusyChunk::patch(std::span<const std::uint8_t> payload,
                                                               const SampleParameterValues& values,
                                                               std::optional<std::int64_t> channel,
                                                               const SampleParameterSpec& spec) {
    const auto version = busy::versionOf(payload);
    // An older chunk is refused even when long enough, because write uses the current offsets,
    // such as 907 for quantize where the older layout has 819.
    if (!version || *version < currentVersion || payload.size() < size) return std::nullopt;
    // Copies everything, bytes beyond `size` included, so cue sets, length and channel bytes
    // survive. `channel` affects only the speed word here.
    std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
    write(values, bytes, channel, spec, false);
    return bytes;
}

}  // namespace velk
