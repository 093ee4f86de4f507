#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VelkCore/Model/Records/RecordHash.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

// The values a section that loads data is keyed by: it loads when first
// shown and again whenever its key changes. Each key compares and hashes
// every field, the whole record included, so any stored change of the
// shown sample reloads too.

struct SampleTagsKey {
    SampleRecord sample;
    std::int64_t tags = 0;
    std::int64_t species = 0;
    bool isIndexing = false;
    bool isListeningForSpecies = false;
    bool operator==(const SampleTagsKey&) const = default;
    std::size_t hashValue() const { return hashFields(sample, tags, species, isIndexing, isListeningForSpecies); }
};

struct SampleFileInfoKey {
    SampleRecord sample;
    std::int64_t fileInfoRevision = 0;
    bool operator==(const SampleFileInfoKey&) const = default;
    std::size_t hashValue() const { return hashFields(sample, fileInfoRevision); }
};

struct SampleSpeciesKey {
    SampleRecord sample;
    std::int64_t species = 0;
    bool isIndexing = false;
    bool isListeningForSpecies = false;
    bool operator==(const SampleSpeciesKey&) const = default;
    std::size_t hashValue() const { return hashFields(sample, species, isIndexing, isListeningForSpecies); }
};

struct SamplePlaceKey {
    SampleRecord sample;
    std::int64_t species = 0;
    std::int64_t places = 0;
    bool operator==(const SamplePlaceKey&) const = default;
    std::size_t hashValue() const { return hashFields(sample, species, places); }
};

struct SampleSoundsKey {
    SampleRecord sample;
    std::vector<std::string> sounds;
    std::int64_t species = 0;
    std::int64_t tags = 0;
    bool operator==(const SampleSoundsKey&) const = default;
    std::size_t hashValue() const { return hashFields(sample, sounds, species, tags); }
};

}  // namespace velk

VELK_STD_HASH(velk::SampleTagsKey);
VELK_STD_HASH(velk::SampleFileInfoKey);
VELK_STD_HASH(velk::SampleSpeciesKey);
VELK_STD_HASH(velk::SamplePlaceKey);
VELK_STD_HASH(velk::SampleSoundsKey);
