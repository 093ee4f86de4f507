#pragma once

#include <cstdint>
#include <optional>
#include <vector>

extern "C" {
typedef struct csimd_dft_setup csimd_dft_setup;
}

namespace velk {

// Fundamental frequency by the YIN method. One per analyzer, used by one
// thread at a time; the scratch is reused between calls.
class YinWorkspace {
public:
    static constexpr std::int64_t window = 2048;
    static constexpr std::int64_t maxLagLimit = 2400;
    static constexpr float threshold = 0.15f;

    YinWorkspace();

    // Pitch in Hz of the stretch that starts at `center` (moved back when the
    // window would run past the end), or none.
    std::optional<double> pitch(const float* signal, std::int64_t count, double sampleRate, std::int64_t center);

    const std::vector<float>& diff() const { return diff_; }
    const std::vector<float>& cmnd() const { return cmnd_; }

private:
    const csimd_dft_setup* fwd4096;
    const csimd_dft_setup* inv4096;
    const csimd_dft_setup* fwd8192;
    const csimd_dft_setup* inv8192;
    std::vector<float> aRe, aIm, bRe, bIm, cRe, cIm;  // 4096 each
    std::vector<float> diff_;                         // d(0 .. 2400)
    std::vector<float> cmnd_;                         // cumulative mean normalised difference
};

}  // namespace velk
