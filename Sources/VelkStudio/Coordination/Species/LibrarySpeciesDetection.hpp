#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velk {

class CancelToken;
class ModelLoadError;

// The bird-species detector of the field-recording tools as the library
// passes use it: classifier, species labels, place filter, detector and the
// indexer that stores what was heard. Bound to one open library.
class LibrarySpeciesDetection {
public:
    using Progress = std::function<void(std::int64_t done, std::int64_t total, const std::string& name)>;

    virtual ~LibrarySpeciesDetection() = default;

    // Whether the species model is installed and usable in this run.
    virtual bool isReady() const = 0;
    // Field recordings whose species result is missing or outdated.
    virtual std::int64_t recordingsNeedingSpecies() = 0;
    // Throws ModelLoadError.
    virtual void loadClassifier() = 0;
    // False when the detector's label file cannot be read.
    virtual bool loadLabels() = 0;
    // False when the place filter cannot be loaded (species then go unfiltered).
    virtual bool loadLocationFilter() = 0;
    // Listens to every recording that needs it; blocks. Throws on failure.
    virtual void run(bool placeFiltered, const Progress& onProgress, const std::function<bool()>& isCanceled) = 0;
    // Recomputes the allowed flag of the stored species of `sampleIDs` (all
    // recordings when none) from their places.
    virtual void refilter(bool placeFiltered, const std::optional<std::vector<std::int64_t>>& sampleIDs) = 0;
};

// Never ready, nothing to listen to; it keeps the calls it got. For passes
// that are to leave species alone.
class UnavailableSpeciesDetection final : public LibrarySpeciesDetection {
public:
    bool isReady() const override { return false; }
    std::int64_t recordingsNeedingSpecies() override { return 0; }
    void loadClassifier() override;
    bool loadLabels() override { return false; }
    bool loadLocationFilter() override { return false; }
    void run(bool, const Progress&, const std::function<bool()>&) override { ++runs; }
    void refilter(bool, const std::optional<std::vector<std::int64_t>>& sampleIDs) override {
        refilters.push_back(sampleIDs);
    }

    int runs = 0;
    std::vector<std::optional<std::vector<std::int64_t>>> refilters;
};

namespace SpeciesListening {

// One listening pass over `species`, away from the main queue: nothing on
// success, else the sentence for the user. `report` gets the progress texts.
std::optional<std::string> listen(LibrarySpeciesDetection& species, const CancelToken& token,
                                  const std::function<void(const std::string&)>& report);
// The sentence for a species model that cannot be used.
std::string problem(const ModelLoadError& error);
// "Listening for species (2/3): name": the recording being listened to counts from 1.
std::string progressText(std::int64_t done, std::int64_t total, const std::string& name);

}  // namespace SpeciesListening

}  // namespace velk
