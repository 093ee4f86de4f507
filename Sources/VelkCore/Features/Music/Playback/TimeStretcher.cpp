#include <rubberband/rubberband-c.h>

#include "VelkCore/Features/Music/Playback/TimeStretcher.hpp"

#include "VelkCore/Support/Libraries/OnUseLibrary.hpp"

namespace velk {

namespace rubberband {

#define VELK_RUBBERBAND_FUNCTIONS(X)                                                                                \
    X(rubberband_available) X(rubberband_delete) X(rubberband_get_preferred_start_pad)                             \
    X(rubberband_get_samples_required) X(rubberband_get_start_delay) X(rubberband_new) X(rubberband_process)       \
    X(rubberband_reset) X(rubberband_retrieve) X(rubberband_set_max_process_size) X(rubberband_set_pitch_scale)    \
    X(rubberband_set_time_ratio)

namespace {

VELK_ON_USE_LIBRARY(VELK_RUBBERBAND_FUNCTIONS, "librubberband.so.2", "The time-stretching library")

}  // namespace

}  // namespace rubberband

namespace {

// Real time on one thread. The finer engine: the faster one bends a steady
// 440 Hz tone by up to a semitone and spreads most of its energy off the note
// at rates 0.5 to 2, where the finer one keeps all of it within 3 Hz. Its
// short window: four stereo voices on the standard window take 0.44 of a
// block's real time on one core here, on the short one 0.12, and both keep
// tones and a 55 Hz bass whole; clicks stay a little less sharp (84 % of
// their energy within 5 ms at rate 1.5, against 98 % on the standard window
// and 73 % on the faster engine). Formants shift with the pitch, as a sampler
// transposes; high-quality pitch keeps transposed tones the cleanest and
// their length the closest. The engine's voices and the live stream alike.
constexpr RubberBandOptions options = RubberBandOptionProcessRealTime | RubberBandOptionEngineFiner |
                                      RubberBandOptionThreadingNever | RubberBandOptionWindowShort |
                                      RubberBandOptionFormantShifted | RubberBandOptionPitchHighQuality;

}  // namespace

std::unique_ptr<TimeStretcher> TimeStretcher::make(std::size_t sampleRate, std::size_t channels, double timeRatio,
                                                   double pitchScale) {
    if (!rubberband::calls()) return nullptr;
    return std::unique_ptr<TimeStretcher>(new TimeStretcher(rubberband::rubberband_new(
        static_cast<unsigned>(sampleRate), static_cast<unsigned>(channels), options, timeRatio, pitchScale)));
}

TimeStretcher::~TimeStretcher() { rubberband::rubberband_delete(state_); }

void TimeStretcher::setMaxProcessSize(std::size_t samples) {
    rubberband::rubberband_set_max_process_size(state_, static_cast<unsigned>(samples));
}
void TimeStretcher::reset() { rubberband::rubberband_reset(state_); }
void TimeStretcher::setTimeRatio(double ratio) { rubberband::rubberband_set_time_ratio(state_, ratio); }
void TimeStretcher::setPitchScale(double scale) { rubberband::rubberband_set_pitch_scale(state_, scale); }
std::size_t TimeStretcher::getPreferredStartPad() const { return rubberband::rubberband_get_preferred_start_pad(state_); }
std::size_t TimeStretcher::getStartDelay() const { return rubberband::rubberband_get_start_delay(state_); }
std::size_t TimeStretcher::getSamplesRequired() const { return rubberband::rubberband_get_samples_required(state_); }
void TimeStretcher::process(const float* const* input, std::size_t samples, bool final) {
    rubberband::rubberband_process(state_, input, static_cast<unsigned>(samples), final ? 1 : 0);
}
int TimeStretcher::available() const { return rubberband::rubberband_available(state_); }
std::size_t TimeStretcher::retrieve(float* const* output, std::size_t samples) const {
    return rubberband::rubberband_retrieve(state_, output, static_cast<unsigned>(samples));
}

}  // namespace velk
