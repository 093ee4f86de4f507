#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "VelkStudio/Composition/Editor/WaveformViewValues.hpp"

namespace velk {

class MainQueue;

// What lies over the picture: a spinner, but only once a picture has been
// reading for 0.2 s for the same sample and display, or the notice that the
// sound could not be read. The wait is a delayed call on the main queue, so
// tests run it on the manual queue's clock.
class WaveformPictureOverlay {
public:
    static constexpr std::chrono::milliseconds spinnerDelay{200};

    // `changed` runs when what shows changed because the wait ended.
    WaveformPictureOverlay(MainQueue& queue, std::function<void()> changed);
    ~WaveformPictureOverlay();
    WaveformPictureOverlay(const WaveformPictureOverlay&) = delete;
    WaveformPictureOverlay& operator=(const WaveformPictureOverlay&) = delete;

    // The latest state; a new target drops the spinner and waits again.
    void update(std::optional<std::int64_t> selectedID, EditorPicturePhase phase, WaveformDisplay display);
    WaveformViewValues::PictureOverlay shown() const;

private:
    struct Wait;
    MainQueue& queue_;
    std::function<void()> changed_;
    std::optional<std::int64_t> selectedID_;
    EditorPicturePhase phase_ = EditorPicturePhase::nothing;
    WaveformDisplay display_ = WaveformDisplay::waveform;
    std::optional<WaveformViewValues::SpinnerTarget> identity_;
    std::optional<WaveformViewValues::SpinnerTarget> delayed_;
    // The running wait; a delayed call that finds it replaced does nothing.
    std::shared_ptr<Wait> wait_;
};

}  // namespace velk
