#pragma once

// Rubber Band's real-time stretcher, which plays a sound at another speed or
// pitch, through its C functions opened at the first stretched sound rather
// than linked (it was loaded at every start for a later feature).

#include <cstddef>
#include <memory>

struct RubberBandState_;

namespace velk {

class TimeStretcher {
public:
    // Null when Rubber Band cannot be opened (the log says why once): the
    // sound then plays at its own speed and pitch.
    static std::unique_ptr<TimeStretcher> make(std::size_t sampleRate, std::size_t channels, double timeRatio,
                                               double pitchScale);
    ~TimeStretcher();
    TimeStretcher(const TimeStretcher&) = delete;
    TimeStretcher& operator=(const TimeStretcher&) = delete;

    void setMaxProcessSize(std::size_t samples);
    void reset();
    void setTimeRatio(double ratio);
    void setPitchScale(double scale);
    std::size_t getPreferredStartPad() const;
    std::size_t getStartDelay() const;
    std::size_t getSamplesRequired() const;
    void process(const float* const* input, std::size_t samples, bool final);
    int available() const;
    std::size_t retrieve(float* const* output, std::size_t samples) const;

private:
    explicit TimeStretcher(RubberBandState_* state) : state_(state) {}
    RubberBandState_* state_;
};

}  // namespace velk
