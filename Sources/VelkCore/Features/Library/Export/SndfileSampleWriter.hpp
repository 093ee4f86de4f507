#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Library/Export/SndfileOutput.hpp"

namespace velk {

struct AudioPCMBuffer;

// Writes planar float buffers as integer samples of 8, 16 or 24 bits, or as
// 32-bit floats. Integer samples go to and from floats at 2^(bits-1), both
// ways, rounded and clipped here: libsndfile's own float-to-integer scaling
// is one step short of full scale and wraps past it, so samples read from a
// file of that depth and written again would lose bits.
class SndfileSampleWriter {
public:
    // `container` is libsndfile's major format (SF_FORMAT_WAV, SF_FORMAT_CAF), maybe with an endianness.
    SndfileSampleWriter(const std::filesystem::path& path, int container, ExportFormat::SampleFormat format,
                        int channels, double rate);

    // The buffer's frameLength frames; a short write throws PosixError.
    void write(const AudioPCMBuffer& buffer);
    // `frames` frames of the buffer from frame `from` on.
    void write(const AudioPCMBuffer& buffer, std::int64_t from, std::int64_t frames);
    // Interleaved 16-bit frames as they are, for a 16-bit file.
    void writeShorts(const std::int16_t* frames, std::int64_t count);
    void close() { file_.close(); }

    // Scaling by a power of two is exact in single precision, and every
    // value read from a file of up to 24 bits fits its mantissa.
    template <int Bits>
    static void toIntegers(const float* from, std::size_t frames, std::size_t stride, std::int32_t* to) {
        constexpr float scale = float(1 << (Bits - 1));
        constexpr float highest = scale - 1, lowest = -scale;
        for (std::size_t f = 0; f < frames; ++f) {
            float v = from[f] * scale;
            v = lowest < v ? v : lowest;  // NaN becomes the lowest value
            v = v < highest ? v : highest;
            // Half away from zero; within range after the clip, so the
            // truncating conversion is exact (and far cheaper than round).
            const auto q = std::int32_t(v + std::copysign(0.5f, v));
            // libsndfile takes the top bits of a 32-bit integer exactly.
            to[f * stride] = std::int32_t(std::uint32_t(q) << (32 - Bits));
        }
    }

private:
    SndfileOutput file_;
    int depth_;
    bool isFloat_;
    std::vector<std::int32_t> ints_;
    std::vector<float> floats_;
};

}  // namespace velk
