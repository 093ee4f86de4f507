/*
 * Listens to one recording by giving the batch pipeline a list of one item and keeping what its
 * result callback delivers. The allowed species, when given, travel with the item as a mask over
 * the detector's labels.
 */
#include "VelkCore/Features/Recording/Species/SpeciesDetector.hpp"

#include <mutex>

#include "VelkCore/Features/Recording/Species/SpeciesPipeline.hpp"

namespace velk {

std::optional<std::vector<SpeciesDetection>> SpeciesDetector::detect(const std::filesystem::path& url,
                                                                     double duration,
                                                                     const std::optional<SpeciesAllowed>& allowed,
                                                                     const std::function<bool()>& isCanceled,
                                                                     std::optional<int> activeCores) const {
    SpeciesPipelineItem item{url, duration, std::nullopt};
    if (allowed) item.allowedMask = allowed->detectorMask(labels_);
    // The pipeline's thread writes once; this thread reads after the run.
    std::mutex lock;
    // Stays empty when the run ends without a delivery, so an empty list differs from nullopt,
    // which is returned when the run did not reach its end.
    std::vector<SpeciesDetection> heard;
    const bool ended = SpeciesPipeline::run(
        {std::move(item)}, *classifier_, labels_, true, isCanceled,
        [&](std::size_t, std::vector<SpeciesDetection> detections) {
            std::lock_guard guard(lock);
            heard = std::move(detections);
        },
        activeCores);
    if (!ended) return std::nullopt;
    std::lock_guard guard(lock);
    return heard;
}

}  // namespace velk
