#pragma once

namespace velk {

// Whether a noise-reduction job waits or runs, and how far it has come.
class NoiseJobPhase {
public:
    NoiseJobPhase() = default;  // queued

    bool isQueued() const { return !running_; }
    // The running job's progress; 0 while queued.
    double progress() const { return running_ ? progress_ : 0.0; }

    // Queued becomes running at 0; false (and no change) when already running.
    bool begin();
    // Stores the progress clamped to 0 ... 1 (NaN as 0) while running; false
    // (and no change) while queued.
    bool report(double progress);

    bool operator==(const NoiseJobPhase& other) const {
        return running_ == other.running_ && (!running_ || progress_ == other.progress_);
    }

private:
    bool running_ = false;
    double progress_ = 0;
};

}  // namespace velk
