/*
 * Rates sounds against moods described by text prompts. The prompts become one matrix row per
 * mood, rawScores multiplies embeddings by those rows, and statistics finds each mood's mean and
 * spread over a set of sounds. The assign methods then express a score as its distance from the
 * mean in spreads and keep the strongest. Scores lie row by row, sound i and mood j at i * m + j,
 * and each method checks the size before indexing.
 */
#include "VelkCore/Features/Audio/ML/Categories/MoodScorer.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Support/Math/MatrixProduct.hpp"

namespace velk {

namespace {
// A mood every sound scores the same on must not divide by zero.
constexpr float spreadFloor = 1e-6f;
}  // namespace

MoodScorer::MoodScorer(const TextEmbed& embed, const std::vector<Mood>& moods) {
    for (const auto& [name, prompts] : moods) {
        std::vector<float> row = promptDirection(embed, prompts);
        // The first row that is not empty sets the dimension; later rows are cut or padded with
        // zeros to match it.
        if (dim_ == 0) dim_ = static_cast<std::int64_t>(row.size());
        names_.push_back(name);
        row.resize(static_cast<std::size_t>(dim_), 0.0f);
        matrix_.insert(matrix_.end(), row.begin(), row.end());
    }
}

MoodScorer::MoodScorer(std::vector<std::string> names, std::vector<float> matrix, std::int64_t dim)
    : names_(std::move(names)), matrix_(std::move(matrix)), dim_(dim) {}

std::vector<float> MoodScorer::rawScores(std::span<const float> flat, std::int64_t count) const {
    const auto m = static_cast<std::int64_t>(names_.size());
    // Besides a wrong input length this catches a matrix that lacks rows, as when the first
    // prompts gave an empty vector and added no values.
    if (count <= 0 || m == 0 || dim_ <= 0 || flat.size() != std::size_t(count) * std::size_t(dim_) ||
        matrix_.size() != std::size_t(m) * std::size_t(dim_))
        return {};
    std::vector<float> out(static_cast<std::size_t>(count * m));
    MatrixProduct::multiplyTransposed(flat.data(), matrix_.data(), out.data(), count, m, dim_, 1.0f, 0.0f);
    return out;
}

MoodScorer::Statistics MoodScorer::statistics(std::span<const float> raw, std::int64_t count) const {
    const std::size_t m = names_.size();
    // Mean 0 and spread 1 are the answer for unusable input, and leave a score unchanged when it
    // is rated against them.
    Statistics out{std::vector<float>(m, 0.0f), std::vector<float>(m, 1.0f)};
    if (count <= 0 || raw.size() != std::size_t(count) * m) return out;
    const float n = static_cast<float>(count);
    for (std::size_t j = 0; j < m; ++j) {
        float sum = 0, squares = 0;
        for (std::size_t i = 0; i < std::size_t(count); ++i) {
            const float s = raw[i * m + j];
            sum += s;
            squares += s * s;
        }
        const float mean = sum / n;
        out.mean[j] = mean;
        // The variance is the mean of the squares less the square of the mean: scores 1 and 3 give
        // 5 - 4 = 1, so a spread of 1. Rounding can push the difference slightly below zero, and
        // the inner max keeps the square root from returning NaN.
        out.spread[j] = std::max(std::sqrt(std::max(0.0f, squares / n - mean * mean)), spreadFloor);
    }
    return out;
}

std::vector<std::vector<MoodScorer::Assignment>> MoodScorer::assign(std::span<const float> raw, std::int64_t count,
                                                                    const Statistics& against) const {
    const std::size_t m = names_.size();
    if (count <= 0 || m == 0 || raw.size() != std::size_t(count) * m || against.mean.size() != m ||
        against.spread.size() != m)
        return {};
    std::vector<std::vector<Assignment>> out(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::vector<Assignment>& moods = out[i];
        for (std::size_t j = 0; j < m; ++j) {
            // A score of 0.3 against mean 0.2 and spread 0.05 gives z = 2.
            const float z = (raw[i * m + j] - against.mean[j]) / against.spread[j];
            if (z >= SoundMoods::threshold) moods.push_back({std::int64_t(j), z});
        }
        // Sorting comes before the cut so that the weakest moods are dropped; equal z values stay
        // in mood order.
        std::stable_sort(moods.begin(), moods.end(), [](const Assignment& a, const Assignment& b) { return a.z > b.z; });
        if (moods.size() > std::size_t(SoundMoods::maxPerSound)) moods.resize(std::size_t(SoundMoods::maxPerSound));
    }
    return out;
}

std::vector<std::vector<MoodScorer::Assignment>> MoodScorer::assign(std::span<const float> raw,
                                                                    std::int64_t count) const {
    if (count <= 0) return {};
    // A set too small for statistics still gets one empty list per sound, unlike the empty result
    // for a count of zero or less.
    if (count < SoundMoods::minimumLibrary) return std::vector<std::vector<Assignment>>(std::size_t(count));
    return assign(raw, count, statistics(raw, count));
}

}  // namespace velk
