/*
 * Assembles RIFF files in memory as byte strings. Chunk calls append to one growing body and
 * return the builder, so they can be chained. The header is put in front only when the bytes are
 * asked for, which leaves the body unchanged, so more chunks may follow. Numbers go through the
 * byte-order helpers, so the output does not depend on the host.
 */
#include "TestSupport/RiffBuilder.hpp"

#include <cstring>
#include <stdexcept>

namespace velk::test {

namespace {
// Throws on a wrong length, such as "fmt" without its trailing space, because a short identifier
// would shift every byte after it.
std::string id4(std::string_view id) {
    if (id.size() != 4) throw std::invalid_argument("chunk identifiers have four characters");
    return std::string(id);
}
}  // namespace

WavFormat WavFormat::pcm(int bits, int channels, std::uint32_t sampleRate) {
    WavFormat f;
    f.formatTag = 1;
    f.channels = static_cast<std::uint16_t>(channels);
    f.sampleRate = sampleRate;
    f.bitsPerSample = static_cast<std::uint16_t>(bits);
    return f;
}

WavFormat WavFormat::float32(int channels, std::uint32_t sampleRate) {
    WavFormat f = pcm(32, channels, sampleRate);
    f.formatTag = 3;
    return f;
}

WavFormat WavFormat::extensible(int bits, int validBits, int channels, std::uint32_t sampleRate, bool isFloat,
                                std::uint32_t channelMask) {
    // The container size goes in as bitsPerSample, so blockAlign ignores validBits: 24 valid bits
    // in 32, stereo, still take 8 bytes a frame.
    WavFormat f = pcm(bits, channels, sampleRate);
    f.formatTag = 0xFFFE;
    f.validBits = static_cast<std::uint16_t>(validBits);
    f.channelMask = channelMask;
    f.subFormat = isFloat ? 3 : 1;
    return f;
}

std::string WavFormat::payload() const {
    using B = RiffBuilder;
    // The byte rate comes before the block size: 16-bit stereo at 44100 Hz gives 4 bytes a frame
    // and 176400 a second.
    std::string p = B::le16(formatTag) + B::le16(channels) + B::le32(sampleRate) +
                    B::le32(sampleRate * blockAlign()) + B::le16(blockAlign()) + B::le16(bitsPerSample);
    if (formatTag == 3) {
        p += B::le16(0);
    } else if (formatTag == 0xFFFE) {
        // cbSize 22, valid bits, channel mask, then the sub-format GUID
        // xxxxxxxx-0000-0010-8000-00AA00389B71.
        p += B::le16(22) + B::le16(validBits) + B::le32(channelMask) + B::le32(subFormat);
        // The sub-format, widened to 32 bits, already supplied the GUID's first four bytes; these
        // twelve complete its sixteen.
        static const std::uint8_t tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                              0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        p.append(reinterpret_cast<const char*>(tail), sizeof tail);
    }
    return p;
}

RiffBuilder::RiffBuilder(std::string_view riffId, std::string_view formType)
    : riffId_(id4(riffId)), formType_(id4(formType)) {}

RiffBuilder& RiffBuilder::chunk(std::string_view id, std::string_view payload, bool pad) {
    // The size leaves out the header and the pad byte: a 3-byte payload declares 3 but takes 12
    // bytes in the body.
    body_ += id4(id) + le32(static_cast<std::uint32_t>(payload.size()));
    body_ += payload;
    if (pad && payload.size() % 2 == 1) body_.push_back('\0');
    return *this;
}

RiffBuilder& RiffBuilder::rawChunk(std::string_view id, std::uint32_t declaredSize, std::string_view payload) {
    body_ += id4(id) + le32(declaredSize);
    body_ += payload;
    return *this;
}

RiffBuilder& RiffBuilder::raw(std::string_view bytes) {
    body_ += bytes;
    return *this;
}

RiffBuilder& RiffBuilder::list(std::string_view listType,
                               const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string p = id4(listType);
    for (const auto& [id, text] : entries) {
        // The terminator counts towards the size but the pad byte does not: "Kick" declares 5 and
        // is followed by 6 bytes.
        std::string value = text + '\0';
        p += id4(id) + le32(static_cast<std::uint32_t>(value.size())) + value;
        if (value.size() % 2 == 1) p.push_back('\0');
    }
    return chunk("LIST", p);
}

RiffBuilder& RiffBuilder::acid(float tempo, std::uint32_t beats, std::uint32_t flags) {
    std::uint32_t tempoBits;
    // Copies the float's bit pattern instead of converting its value: 120 becomes 0x42F00000.
    std::memcpy(&tempoBits, &tempo, 4);
    // flags, root note, two unknown fields, beats, meter denominator and numerator, tempo.
    const std::string p = le32(flags) + le16(60) + le16(0x8000) + le32(0) + le32(beats) + le16(4) + le16(4) +
                          le32(tempoBits);
    return chunk("acid", p);
}

RiffBuilder& RiffBuilder::riffSize(std::uint32_t size) {
    riffSize_ = size;
    return *this;
}

std::string RiffBuilder::bytes() const {
    // The 4 is the form type, which the RIFF size includes; an empty body gives 4. An override
    // changes this field alone, not the bytes written.
    const auto size = riffSize_.value_or(static_cast<std::uint32_t>(4 + body_.size()));
    return riffId_ + le32(size) + formType_ + body_;
}

std::vector<std::uint8_t> RiffBuilder::vector() const {
    const std::string b = bytes();
    return {b.begin(), b.end()};
}

std::string RiffBuilder::pcm8(const std::vector<std::uint8_t>& samples) {
    return {samples.begin(), samples.end()};
}

std::string RiffBuilder::pcm16(const std::vector<std::int16_t>& samples) {
    std::string out;
    for (auto s : samples) out += le16(static_cast<std::uint16_t>(s));
    return out;
}

std::string RiffBuilder::pcm24(const std::vector<std::int32_t>& samples) {
    std::string out;
    // Low bytes come first, so cutting the fourth drops the top one: -2 becomes FE FF FF. Values
    // beyond 24 bits lose their upper bits silently.
    for (auto s : samples) out += le32(static_cast<std::uint32_t>(s)).substr(0, 3);
    return out;
}

std::string RiffBuilder::pcm32(const std::vector<std::int32_t>& samples) {
    std::string out;
    for (auto s : samples) out += le32(static_cast<std::uint32_t>(s));
    return out;
}

std::string RiffBuilder::float32(const std::vector<float>& samples) {
    std::string out;
    for (float s : samples) {
        std::uint32_t bits;
        std::memcpy(&bits, &s, 4);
        out += le32(bits);
    }
    return out;
}

std::string RiffBuilder::le16(std::uint16_t v) {
    // The braces list the characters one by one, so zero bytes are kept and the length is always
    // 2.
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string RiffBuilder::le32(std::uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>(v >> 24)};
}

std::string RiffBuilder::be16(std::uint16_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}

std::string RiffBuilder::be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
            static_cast<char>(v & 0xFF)};
}

// The frames are not checked against the format's block size, so a partial last frame is written
// as given.
std::string RiffBuilder::wav(const WavFormat& format, std::string_view frames) {
    return RiffBuilder().fmt(format).data(frames).bytes();
}

}  // namespace velk::test
