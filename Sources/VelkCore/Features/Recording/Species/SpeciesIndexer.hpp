#pragma once

// The library's listening pass for species: every field recording that needs
// it is heard with the species possible at its place and its detections are
// stored as they arrive; and the place test again over stored species, after
// a place changed, without listening again.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velk {

class LibraryStore;
class SpeciesDetector;
class SpeciesLocationFilter;

namespace SpeciesIndexer {

// (recordings done, recordings in the pass, the recording just done or "");
// called from the pipeline's threads too, one call at a time.
using Progress = std::function<void(std::int64_t done, std::int64_t total, const std::string& name)>;

// The number of recordings whose detections were stored. Without a filter
// (or for a recording with no place of its own and no default place) every
// species may be reported. A recording that cannot be read or saved stays
// stale for the next pass. Throws the classifier's ModelPredictionError; what
// was saved before it stays saved.
std::int64_t run(LibraryStore& store, const SpeciesDetector& detector, const SpeciesLocationFilter* filter,
                 const Progress& onProgress, const std::function<bool()>& isCanceled,
                 std::optional<int> activeCores = std::nullopt);

// The allowed flags of the stored species of `sampleIDs` (none: every
// recording with stored species) from their places now. Never throws.
void refilter(LibraryStore& store, const SpeciesLocationFilter* filter,
              const std::optional<std::vector<std::int64_t>>& sampleIDs);

}  // namespace SpeciesIndexer

}  // namespace velk
