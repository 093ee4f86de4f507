#pragma once

// A loaded classifier with its label list: what the species indexer is handed
// to listen to recordings. Immutable; its classifier is safe for concurrent use.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "VelkCore/Features/Recording/Species/SpeciesAllowed.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesClassifier.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"
#include "VelkCore/Model/Records/SpeciesKinds.hpp"

namespace velk {

class SpeciesDetector final {
public:
    static constexpr double windowSeconds = 3.0;
    static constexpr float candidateFloor = 0.1f;
    static constexpr int perWindowLimit = 5;
    static constexpr double shortestWindow = 1.0;  // seconds

    SpeciesDetector(std::shared_ptr<const SpeciesClassifier> classifier, SpeciesLabels labels)
        : classifier_(std::move(classifier)), labels_(std::move(labels)) {}

    const SpeciesClassifier& classifier() const { return *classifier_; }
    const std::shared_ptr<const SpeciesClassifier>& sharedClassifier() const { return classifier_; }
    const SpeciesLabels& labels() const { return labels_; }

    // The species heard in one recording of `duration` seconds, restricted to
    // `allowed` when given: window order, then descending confidence. None
    // when the run was cancelled or stopped. Blocks; throws
    // ModelPredictionError or the error that kept the file from being read.
    std::optional<std::vector<SpeciesDetection>> detect(const std::filesystem::path& url, double duration,
                                                        const std::optional<SpeciesAllowed>& allowed,
                                                        const std::function<bool()>& isCanceled,
                                                        std::optional<int> activeCores = std::nullopt) const;

private:
    std::shared_ptr<const SpeciesClassifier> classifier_;
    SpeciesLabels labels_;
};

}  // namespace velk
