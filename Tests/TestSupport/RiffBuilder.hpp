#pragma once

// Builds the bytes of RIFF/WAVE files for tests, so fixtures are written by
// the tests themselves rather than committed.
//
//   using velk::test::RiffBuilder;
//   using velk::test::WavFormat;
//   std::string wav = RiffBuilder()
//       .fmt(WavFormat::pcm(16, 2, 44100))
//       .data(RiffBuilder::pcm16({0, 1, -1, 2}))          // two stereo frames
//       .info({{"INAM", "Kick"}, {"ICMT", "dry"}})           // LIST/INFO
//       .chunk("JUNK", std::string(3, '\0'))                 // odd size: pad byte added
//       .bytes();                                            // RIFF size filled in
//   velk::test::writeFile(dir / "a.wav", wav);
//
// Every chunk is written in the order the calls are made. Odd-sized payloads
// get their pad byte unless asked otherwise; `rawChunk` writes a header whose
// size field need not match the bytes that follow (truncated or lying
// chunks). The RIFF size at bytes 4-7 is the real length minus 8 unless
// `riffSize` sets another value.
//
// Bytes are std::string (any byte value) so they go straight to writeFile.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk::test {

// Fields of a "fmt " chunk.
struct WavFormat {
    std::uint16_t formatTag = 1;  // 1 integer PCM, 3 IEEE float, 0xFFFE extensible
    std::uint16_t channels = 2;
    std::uint32_t sampleRate = 44100;
    std::uint16_t bitsPerSample = 16;
    // Extensible only: valid bits per sample, channel mask and the sub-format
    // code (1 PCM, 3 float) that opens the sub-format GUID.
    std::uint16_t validBits = 0;
    std::uint32_t channelMask = 0;
    std::uint16_t subFormat = 1;

    std::uint16_t blockAlign() const { return static_cast<std::uint16_t>(channels * ((bitsPerSample + 7) / 8)); }

    // Integer PCM of 8, 16, 24 or 32 bits (16-byte "fmt ").
    static WavFormat pcm(int bits, int channels, std::uint32_t sampleRate);
    // 32-bit IEEE float (18-byte "fmt " with a zero extension size).
    static WavFormat float32(int channels, std::uint32_t sampleRate);
    // WAVE_FORMAT_EXTENSIBLE (40-byte "fmt "); `isFloat` picks the float sub-format.
    static WavFormat extensible(int bits, int validBits, int channels, std::uint32_t sampleRate,
                                bool isFloat = false, std::uint32_t channelMask = 0);

    // The "fmt " payload for these fields.
    std::string payload() const;
};

class RiffBuilder {
public:
    // "RIFF" <size> "WAVE"; other identifiers ("RF64", "AIFF") for refusal tests.
    explicit RiffBuilder(std::string_view riffId = "RIFF", std::string_view formType = "WAVE");

    // A chunk with its true size; `pad` adds the pad byte after odd payloads.
    RiffBuilder& chunk(std::string_view id, std::string_view payload, bool pad = true);
    // A chunk header declaring `declaredSize`, followed by `payload` as given
    // (no pad byte): for chunks that claim more or fewer bytes than follow.
    RiffBuilder& rawChunk(std::string_view id, std::uint32_t declaredSize, std::string_view payload = {});
    // Bytes appended as they are.
    RiffBuilder& raw(std::string_view bytes);

    RiffBuilder& fmt(const WavFormat& format) { return chunk("fmt ", format.payload()); }
    RiffBuilder& data(std::string_view frames) { return chunk("data", frames); }
    // A LIST chunk of `listType` holding `entries` as sub-chunks (each text
    // written with a terminating zero byte and padded to even length).
    RiffBuilder& list(std::string_view listType, const std::vector<std::pair<std::string, std::string>>& entries);
    RiffBuilder& info(const std::vector<std::pair<std::string, std::string>>& entries) { return list("INFO", entries); }
    // An "acid" chunk with the given tempo.
    RiffBuilder& acid(float tempo, std::uint32_t beats = 4, std::uint32_t flags = 0);
    // Overrides the RIFF size field.
    RiffBuilder& riffSize(std::uint32_t size);

    // The file's bytes.
    std::string bytes() const;
    std::vector<std::uint8_t> vector() const;

    // Frames of interleaved samples, little-endian.
    static std::string pcm8(const std::vector<std::uint8_t>& samples);
    static std::string pcm16(const std::vector<std::int16_t>& samples);
    static std::string pcm24(const std::vector<std::int32_t>& samples);  // low 24 bits of each value
    static std::string pcm32(const std::vector<std::int32_t>& samples);
    static std::string float32(const std::vector<float>& samples);

    // Little- and big-endian integers as bytes.
    static std::string le16(std::uint16_t v);
    static std::string le32(std::uint32_t v);
    static std::string be16(std::uint16_t v);
    static std::string be32(std::uint32_t v);

    // A whole WAV file: "fmt " then "data".
    static std::string wav(const WavFormat& format, std::string_view frames);

private:
    std::string riffId_;
    std::string formType_;
    std::string body_;
    std::optional<std::uint32_t> riffSize_;
};

}  // namespace velk::test
