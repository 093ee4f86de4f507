#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/ML/Categories/Categorizer.hpp"

namespace velk {

// Moods are relative: a sound has a mood when its similarity to the mood's
// text direction stands well above the rest of the library's. Immutable after
// construction.
class MoodScorer {
public:
    struct Assignment {
        std::int64_t mood;  // row into the names
        float z;
        bool operator==(const Assignment&) const = default;
    };
    struct Statistics {
        std::vector<float> mean;
        std::vector<float> spread;
        bool operator==(const Statistics&) const = default;
    };
    using Mood = std::pair<std::string, std::vector<std::string>>;

    // Prompts are embedded as written; an error of `embed` ends construction.
    MoodScorer(const TextEmbed& embed, const std::vector<Mood>& moods);
    MoodScorer(std::vector<std::string> names, std::vector<float> matrix, std::int64_t dim);

    // `count` rows of one score per mood; empty when `flat` does not fit.
    std::vector<float> rawScores(std::span<const float> flat, std::int64_t count) const;
    Statistics statistics(std::span<const float> raw, std::int64_t count) const;
    std::vector<std::vector<Assignment>> assign(std::span<const float> raw, std::int64_t count,
                                                const Statistics& against) const;
    // Against the scores' own statistics; no moods below the library minimum.
    std::vector<std::vector<Assignment>> assign(std::span<const float> raw, std::int64_t count) const;

    const std::string& moodName(std::int64_t index) const { return names_[static_cast<std::size_t>(index)]; }
    std::int64_t moodCount() const { return static_cast<std::int64_t>(names_.size()); }

private:
    std::vector<std::string> names_;
    std::vector<float> matrix_;
    std::int64_t dim_ = 0;
};

}  // namespace velk
