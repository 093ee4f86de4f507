/*
 * Converts float audio from one sample rate to another, through libsoxr or a sinc kernel. The
 * caller sizes the output for into(), which picks the route; whole() works out the length itself,
 * allocates and then calls into(), except that polyphaseSinc goes straight to MappedWav::resample.
 * No state is kept between calls.
 */
#include "VelkCore/Features/Audio/Decoding/Resampling.hpp"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"
#include "Audio/csimd_resample.h"

namespace velk::Resampling {

namespace {

void soxrInto(const float* source, std::int64_t sourceCount, float* out, std::int64_t count, double from,
              double to) {
    // libsoxr compensates its own delay, so output 0 lines up with source
    // sample 0; a conversion that ends short of `count` (rounding of the
    // length) is silent past the source's end. One thread: callers run
    // inside parallel loops of their own.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    size_t used = 0, made = 0;
    const soxr_error_t error = soxr_oneshot(from, to, 1, source, std::size_t(sourceCount), &used, out,
                                            std::size_t(count), &made, &io, &quality, &runtime);
    if (error) throw AudioDecodeError::conversion(error);
    made = std::min<std::size_t>(made, std::size_t(count));
    // If 160 samples are wanted and 159 were made, the last one is zeroed here.
    std::memset(out + made, 0, (std::size_t(count) - made) * sizeof(float));
}

}  // namespace

void into(const float* source, std::int64_t sourceCount, float* out, std::int64_t count, double from, double to,
          Resampler resampler) {
    if (!(from > 0) || !(to > 0) || !std::isfinite(from) || !std::isfinite(to)) return;
    if (sourceCount < 1 || count < 1) return;
    // Rates less than 1e-6 Hz apart take the sinc kernel even when libsoxr was chosen.
    if (resampler == Resampler::soxrHighQuality && std::abs(from - to) >= 1e-6) {
        soxrInto(source, sourceCount, out, count, from, to);
        return;
    }
    csimd_resample_sinc_f32(source, sourceCount, out, count, from, to);
}

std::vector<float> whole(std::span<const float> samples, double from, double to, Resampler resampler) {
    if (resampler == Resampler::polyphaseSinc) return MappedWav::resample(samples, from, to);
    if (samples.empty()) return {};
    if (from == to) return {samples.begin(), samples.end()};
    // For example, 1,000 samples from 44,100 to 16,000 Hz give 362.8, so 363 samples. A zero
    // `from` makes this infinite and the count falls back to 1.
    const double wanted = std::round(to * double(samples.size()) / from);
    const std::int64_t count = (std::isfinite(wanted) && wanted >= 1.0)
                                   ? std::int64_t(std::min(wanted, double(MappedWav::maxResampledCount)))
                                   : 1;
    // Zero-filled because into() returns without writing when a rate is unusable; the result is
    // then a single silent sample.
    std::vector<float> out(std::size_t(count), 0.0f);
    into(samples.data(), std::int64_t(samples.size()), out.data(), count, from, to, resampler);
    return out;
}

}  // namespace velk::Resampling
