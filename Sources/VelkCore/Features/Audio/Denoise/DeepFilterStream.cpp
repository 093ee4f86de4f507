// Frame k covers input samples (k - 1) x 480 to (k + 1) x 480 - 1. The q-th
// queued feature frame holds frame q + 2, and its answer shapes frame q with
// frames q - 2 to q + 2 as neighbours: each answer looks two frames ahead.
// The synthesised block of frame q covers samples (q - 1) x 480 to q x 480 - 1,
// so dropping block 0 lines the output up with the input.

#include "VelkCore/Features/Audio/Denoise/DeepFilterStream.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velk {

namespace G = DeepFilterGeometry;

namespace {

// Frames 0 and 1 only advance the running means: the first queued features
// are those of frame 2, the look-ahead of frame 0.
constexpr std::int64_t lookAhead = 2;

const DeepFilterSpectrum& zeroSpectrum() {
    static const DeepFilterSpectrum zero{};
    return zero;
}

}  // namespace

DeepFilterStream::DeepFilterStream(std::shared_ptr<const DeepFilterNet> network) : network_(std::move(network)) {}

std::int64_t DeepFilterStream::framesFor(std::int64_t samples) {
    return (std::max<std::int64_t>(samples, 0) + G::hop - 1) / G::hop + lookAhead;
}

std::vector<float> DeepFilterStream::process(std::span<const float> samples) {
    if (finished_) throw std::logic_error("DeepFilterStream::process after finish");
    inputCount_ += static_cast<std::int64_t>(samples.size());
    const std::size_t from = carry_.size();
    carry_.insert(carry_.end(), samples.begin(), samples.end());
    for (auto it = carry_.begin() + static_cast<std::ptrdiff_t>(from); it != carry_.end(); ++it)
        if (!std::isfinite(*it)) *it = 0.0f;
    std::size_t at = 0;
    for (; carry_.size() - at >= G::hop; at += G::hop) analyze(std::span<const float, G::hop>(carry_.data() + at, G::hop));
    carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(at));
    return takeOutput();
}

std::vector<float> DeepFilterStream::finish() {
    if (finished_) throw std::logic_error("DeepFilterStream::finish called twice");
    finished_ = true;
    std::vector<float> rest = std::move(carry_);
    carry_ = {};
    const std::size_t padded = (rest.size() + G::hop - 1) / G::hop * G::hop;
    rest.resize(padded + 2 * G::hop, 0.0f);
    for (std::size_t at = 0; at < rest.size(); at += G::hop)
        analyze(std::span<const float, G::hop>(rest.data() + at, G::hop));
    // The features of the two frames after the last one: silence, so the last
    // two frames get answers too.
    queued_.resize(queued_.size() + lookAhead);
    while (queued_.size() > queuedRead_) runNetwork();
    return takeOutput();
}

void DeepFilterStream::analyze(std::span<const float, G::hop> hop) {
    analyzer_.analyze(hop, spectra_.emplace_back());
    const DeepFilterFeatures features = analyzer_.features(spectra_.back());
    ++analyzed_;
    if (analyzed_ > lookAhead) queued_.push_back(features);
    if (queued_.size() - queuedRead_ >= static_cast<std::size_t>(DeepFilterNet::batchFrames)) runNetwork();
}

const DeepFilterSpectrum& DeepFilterStream::spectrumOf(std::int64_t frame) const {
    if (frame < 0 || frame >= analyzed_ || frame < firstSpectrum_) return zeroSpectrum();
    return spectra_[static_cast<std::size_t>(frame - firstSpectrum_)];
}

void DeepFilterStream::runNetwork() {
    const std::size_t n = std::min(queued_.size() - queuedRead_, static_cast<std::size_t>(DeepFilterNet::batchFrames));
    const bool atStart = history_.size() < static_cast<std::size_t>(DeepFilterNet::contextFrames);
    inputs_.assign(DeepFilterNet::contextFrames - history_.size(), DeepFilterFeatures{});
    inputs_.insert(inputs_.end(), history_.begin(), history_.end());
    const auto batch = queued_.begin() + static_cast<std::ptrdiff_t>(queuedRead_);
    inputs_.insert(inputs_.end(), batch, batch + static_cast<std::ptrdiff_t>(n));

    const DeepFilterNet::Answer answer = network_->answer(inputs_, atStart, state_);

    const std::span<const float> mask(answer.mask);
    const std::span<const float> coefficients(answer.coefficients);
    for (std::size_t j = 0; j < n; ++j) {
        const std::int64_t frame = answered_ + static_cast<std::int64_t>(j);
        const std::array<const DeepFilterSpectrum*, G::filterOrder> neighbors{
            &spectrumOf(frame - 2), &spectrumOf(frame - 1), &spectrumOf(frame), &spectrumOf(frame + 1),
            &spectrumOf(frame + 2)};
        DeepFilterApply::enhance(neighbors, mask.subspan(j * G::erbBands, G::erbBands),
                                 coefficients.subspan(j * G::coefficientsPerFrame, G::coefficientsPerFrame), enhanced_);
        produced_.resize(produced_.size() + G::hop);
        synthesizer_.synthesize(enhanced_, std::span<float, G::hop>(produced_.end() - G::hop, G::hop));
    }

    history_.insert(history_.end(), batch, batch + static_cast<std::ptrdiff_t>(n));
    if (history_.size() > static_cast<std::size_t>(DeepFilterNet::contextFrames))
        history_.erase(history_.begin(), history_.end() - DeepFilterNet::contextFrames);

    // Answered entries go only when they make up half the queue, so removal
    // stays linear overall.
    queuedRead_ += n;
    if (queuedRead_ * 2 >= queued_.size()) {
        queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(queuedRead_));
        queuedRead_ = 0;
    }

    answered_ += static_cast<std::int64_t>(n);
    if (firstSpectrum_ < answered_ - lookAhead) {
        const auto drop = std::min<std::int64_t>(static_cast<std::int64_t>(spectra_.size()),
                                                 answered_ - lookAhead - firstSpectrum_);
        spectra_.erase(spectra_.begin(), spectra_.begin() + drop);
        firstSpectrum_ = answered_ - lookAhead;
    }
}

std::vector<float> DeepFilterStream::takeOutput() {
    auto available = [&] { return static_cast<std::int64_t>(produced_.size() - producedRead_); };
    if (delayLeft_ > 0) {
        const std::int64_t d = std::min(available(), delayLeft_);
        producedRead_ += static_cast<std::size_t>(d);
        delayLeft_ -= d;
    }
    const std::int64_t c = std::min(available(), std::max<std::int64_t>(0, inputCount_ - handedOut_));
    const auto first = produced_.begin() + static_cast<std::ptrdiff_t>(producedRead_);
    std::vector<float> out(first, first + static_cast<std::ptrdiff_t>(c));
    handedOut_ += c;
    produced_.clear();
    producedRead_ = 0;
    return out;
}

}  // namespace velk
