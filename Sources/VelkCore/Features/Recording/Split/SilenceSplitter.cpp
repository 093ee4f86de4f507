/*
 * Turns a list of loudness levels into the time spans that hold sound, and proposes the level that
 * parts sound from silence. LoudRuns::find does the grouping in whole windows, so split converts
 * its lengths from seconds to windows first and turns the runs back into seconds afterwards. The
 * suggestion is computed from the same kind of envelope and can be passed to split as its silence
 * level.
 */
#include "VelkCore/Features/Recording/Split/SilenceSplitter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "VelkCore/Features/Library/Index/RecordingSegmenter.hpp"

namespace velk::SilenceSplitter {

namespace {

constexpr float flatRecordingLevel = -70;
constexpr float lowestSuggestedLevel = -70;
constexpr float requiredContrastDB = 20;
constexpr float marginAboveFloorDB = 8;

}  // namespace

std::vector<TimeSpan> split(const LoudnessEnvelope& envelope, float silenceLevelDB, double minimumSilence) {
    const double hop = envelope.hop;
    if (envelope.levelsDB.empty() || !(hop > 0) || !std::isfinite(hop) || !std::isfinite(silenceLevelDB) ||
        !std::isfinite(minimumSilence))
        return {};
    const auto windows = std::int64_t(envelope.levelsDB.size());
    // A gap longer than the whole envelope behaves as one that never ends;
    // capping it keeps the window count within range for any hop.
    const double gapRaw = std::ceil(std::max(minimumSilence, 0.0) / hop - 0.000001);
    // With a hop of 0.005 s, a silence of 0.1 s is 20 windows; the small amount taken off before
    // rounding up keeps a quotient of 20.0000001 from becoming 21. A silence of zero still counts
    // as one window.
    const std::int64_t gapWindows = std::max<std::int64_t>(1, std::int64_t(std::min(gapRaw, double(windows) + 1)));
    const double minimumRaw = std::round(minimumSoundSeconds / hop);
    const std::int64_t minimumWindows = std::int64_t(std::min(minimumRaw, double(windows) + 1));

    std::vector<TimeSpan> pieces;
    double previousEnd = 0;
    for (const auto& run : LoudRuns::find(envelope.levelsDB, silenceLevelDB, gapWindows)) {
        // `last` is inclusive: with a minimum of 4 windows, a run from 10 to 12 is dropped and one
        // from 10 to 13 is kept.
        if (run.last + 1 - run.first < minimumWindows) continue;
        const double start = std::max(hop * double(std::max<std::int64_t>(run.first - 1, 0)), previousEnd);
        const double end = std::min(hop * double(run.last + 1), envelope.duration);
        // An envelope that runs past its own duration cannot give a piece there.
        if (!(end > start)) continue;
        pieces.push_back({start, end});
        previousEnd = end;
    }
    return pieces;
}

float suggestedSilenceLevel(const LoudnessEnvelope& envelope) {
    std::vector<float> levels;
    levels.reserve(envelope.levelsDB.size());
    for (float level : envelope.levelsDB)
        if (std::isfinite(level)) levels.push_back(level);
    if (levels.empty()) return flatRecordingLevel;
    const std::size_t n = levels.size();
    const std::size_t i10 = std::min(n / 10, n - 1);
    // For 200 levels the positions are 20 and 190; for a single level both are 0.
    const std::size_t i95 = std::min(n * 95 / 100, n - 1);
    // Two selections give the levels a full sort would put there.
    std::nth_element(levels.begin(), levels.begin() + std::ptrdiff_t(i95), levels.end());
    const float p95 = levels[i95];
    // The first selection left the lower levels in front of i95, so only that part is searched.
    std::nth_element(levels.begin(), levels.begin() + std::ptrdiff_t(i10), levels.begin() + std::ptrdiff_t(i95));
    const float p10 = i10 == i95 ? p95 : levels[i10];
    if (p95 - p10 < requiredContrastDB) return flatRecordingLevel;
    // Percentiles of -60 and -20 give -52; -90 and -60 would give -82, which is raised to -70.
    return std::max(p10 + marginAboveFloorDB, lowestSuggestedLevel);
}

}  // namespace velk::SilenceSplitter
