#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

struct SampleRecord;

// What drops on the window need of the application model. The model implements it; tests may give a double.
class DropsHost : public ModelHost {
public:
    // The library's samples among the files join the collection.
    virtual void dropOnCollection(std::int64_t collectionID, const std::vector<std::filesystem::path>& files) = 0;
    // The library's records of the dropped files, or of the rows of the last
    // drag inside the program.
    virtual std::vector<SampleRecord> librarySamples(const std::vector<std::filesystem::path>& files) = 0;
    // The position of a drum track in the pattern; none when it is not there.
    virtual std::optional<std::int64_t> drumTrackPosition(std::string_view id) const = 0;
    virtual void importMidi(const std::filesystem::path& file, bool forDrums) = 0;
    virtual void findSimilar(const std::filesystem::path& file) = 0;
    virtual void replaceDrumSample(std::string_view track, std::int64_t sampleID) = 0;
    virtual void addToDrums(const std::vector<std::int64_t>& ids, std::optional<std::int64_t> at) = 0;
    virtual void setMelodySample(std::string_view track, std::int64_t sampleID) = 0;
    virtual void addToMelody(const std::vector<std::int64_t>& ids) = 0;
    virtual void selectAndPlay(std::int64_t id) = 0;
};

}  // namespace velk
