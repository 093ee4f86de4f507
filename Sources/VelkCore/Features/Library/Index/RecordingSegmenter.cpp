#include "VelkCore/Features/Library/Index/RecordingSegmenter.hpp"

#include <algorithm>
#include <cmath>

namespace velk {

namespace LoudRuns {

std::vector<Run> find(std::span<const float> levelsDB, double threshold, std::int64_t minimumGapWindows) {
    std::vector<Run> runs;
    bool inRun = false;
    Run run;
    std::int64_t quiet = 0;
    const auto count = std::int64_t(levelsDB.size());
    for (std::int64_t i = 0; i < count; ++i) {
        // NaN compares false, so it counts as quiet.
        const bool loud = double(levelsDB[std::size_t(i)]) > threshold;
        if (!inRun) {
            if (loud) {
                inRun = true;
                run = {i, i};
                quiet = 0;
            }
            continue;
        }
        if (loud) {
            run.last = i;
            quiet = 0;
        } else if (++quiet >= minimumGapWindows) {
            runs.push_back(run);
            inRun = false;
        }
    }
    if (inRun) runs.push_back(run);
    return runs;
}

}  // namespace LoudRuns

namespace RecordingSegmenter {

namespace {

constexpr double silenceFloorDB = -70;
constexpr double marginDB = 8;
constexpr double minimumRangeDB = 20;
constexpr double paddingSeconds = 0.1;

// The level above which a window is loud, from the envelope's own spread:
// 8 dB above its 10th percentile when it has 20 dB of range, never below the
// floor. Levels that are not numbers sort lowest.
double silenceThreshold(std::span<const float> envelope) {
    std::vector<float> sorted(envelope.begin(), envelope.end());
    std::sort(sorted.begin(), sorted.end(), [](float a, float b) {
        if (std::isnan(a)) return !std::isnan(b);
        if (std::isnan(b)) return false;
        return a < b;
    });
    const auto n = sorted.size();
    const double p10 = sorted[std::min(n / 10, n - 1)];
    const double p95 = sorted[std::min(n * 95 / 100, n - 1)];
    // A NaN percentile leaves no range to judge by.
    if (!(p95 - p10 >= minimumRangeDB)) return silenceFloorDB;
    return std::max(p10 + marginDB, silenceFloorDB);
}

// Pieces of at most 10 s of equal length; a run of more than 4,000 s gives
// more than 400 pieces, which the even sampling then thins.
void split(TimeSpan span, std::vector<TimeSpan>& out) {
    const double pieces = std::ceil((span.end - span.start) / maximumSegmentSeconds);
    if (!(pieces >= 2)) {
        out.push_back(span);
        return;
    }
    const auto count = std::int64_t(pieces);
    const double step = (span.end - span.start) / pieces;
    for (std::int64_t i = 0; i < count; ++i) {
        out.push_back({span.start + double(i) * step, span.start + double(i + 1) * step});
    }
}

std::vector<TimeSpan> sampleEvenly(std::vector<TimeSpan> spans, std::int64_t limit) {
    const auto count = std::int64_t(spans.size());
    if (limit >= count) return spans;
    if (limit <= 0) return {};
    std::vector<TimeSpan> kept;
    kept.reserve(std::size_t(limit));
    for (std::int64_t i = 0; i < limit; ++i) kept.push_back(spans[std::size_t(i * count / limit)]);
    return kept;
}

}  // namespace

std::vector<TimeSpan> segments(std::span<const float> envelopeDB, double hop, double duration) {
    if (envelopeDB.empty() || !(hop > 0)) return {};
    const double threshold = silenceThreshold(envelopeDB);
    const auto length = std::int64_t(envelopeDB.size());
    const double gapWindows = std::ceil(minimumGapSeconds / hop);
    const std::int64_t gap = std::max<std::int64_t>(1, gapWindows >= double(length) ? length : std::int64_t(gapWindows));

    std::vector<TimeSpan> pieces;
    for (const auto& run : LoudRuns::find(envelopeDB, threshold, gap)) {
        const double start = hop * double(run.first);
        const double end = hop * double(run.last + 1);
        if (end - start < minimumSegmentSeconds) continue;
        split({std::max(start - paddingSeconds, 0.0), std::min(end + paddingSeconds, duration)}, pieces);
    }
    return sampleEvenly(std::move(pieces), maximumSegments);
}

}  // namespace RecordingSegmenter

}  // namespace velk
