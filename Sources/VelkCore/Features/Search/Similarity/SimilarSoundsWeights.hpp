#pragma once

namespace velk {

// How strongly each sound aspect counts when similar sounds are ranked:
// the embedding score overall, and closeness of measured descriptors.
struct SimilarSoundsWeights {
    double overall = 1;
    double brightness = 0;
    double pitch = 0;
    double level = 0;
    double length = 0;

    // Exactly the defaults: the ranking is the embedding score alone.
    bool isDefault() const { return overall == 1 && brightness == 0 && pitch == 0 && level == 0 && length == 0; }

    bool operator==(const SimilarSoundsWeights&) const = default;
};

}  // namespace velk
