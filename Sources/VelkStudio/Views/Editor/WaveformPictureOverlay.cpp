/*
 * Works out what lies over the waveform picture, holding the spinner back until its target has
 * stayed the same for the whole delay. Each new target abandons the running wait and posts
 * another, and shown() computes the overlay from the stored state on demand.
 */
#include "VelkStudio/Views/Editor/WaveformPictureOverlay.hpp"

#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace velk {

// The posted call holds this only weakly, so a dead Wait or a null owner tells it that its turn is
// over.
struct WaveformPictureOverlay::Wait {
    WaveformPictureOverlay* owner;
};

WaveformPictureOverlay::WaveformPictureOverlay(MainQueue& queue, std::function<void()> changed)
    : queue_(queue), changed_(std::move(changed)) {}

WaveformPictureOverlay::~WaveformPictureOverlay() {
    if (wait_) wait_->owner = nullptr;
}

void WaveformPictureOverlay::update(std::optional<std::int64_t> selectedID, EditorPicturePhase phase,
                                    WaveformDisplay display) {
    selectedID_ = selectedID;
    phase_ = phase;
    display_ = display;
    const auto identity = WaveformViewValues::spinnerTarget(selectedID, phase, display);
    // An unchanged target keeps its running wait, so repeated updates do not push the spinner
    // back.
    if (identity == identity_) return;
    identity_ = identity;
    delayed_.reset();
    if (wait_) wait_->owner = nullptr;
    wait_.reset();
    if (!identity) return;
    wait_ = std::make_shared<Wait>(Wait{this});
    queue_.postAfter(spinnerDelay, [wait = std::weak_ptr<Wait>(wait_), target = *identity] {
        const auto running = wait.lock();
        if (!running || !running->owner) return;
        WaveformPictureOverlay& self = *running->owner;
        self.delayed_ = target;
        if (self.changed_) self.changed_();
    });
}

WaveformViewValues::PictureOverlay WaveformPictureOverlay::shown() const {
    return WaveformViewValues::pictureOverlay(selectedID_, phase_, display_, delayed_);
}

}  // namespace velk
