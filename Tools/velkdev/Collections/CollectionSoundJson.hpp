#pragma once

// One sound of a collection's brief read from JSON, as `collection-sounds`
// writes it: {"name": "...", "category": "Kick" or null, "moods": ["Dark"],
// "seconds": 0.4, "loop": false, "bpm": 120}; all but the name may be left out.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "VelkCore/Features/Library/Collections/CollectionWords.hpp"

namespace velkdev {

inline velk::CollectionWords::Sound collectionSoundFrom(const nlohmann::json& item) {
    velk::CollectionWords::Sound sound;
    sound.name = item.value("name", std::string());
    if (item.contains("category") && item["category"].is_string()) sound.category = item["category"].get<std::string>();
    if (item.contains("moods") && item["moods"].is_array()) sound.moods = item["moods"].get<std::vector<std::string>>();
    if (item.contains("seconds") && item["seconds"].is_number()) sound.seconds = item["seconds"].get<double>();
    if (item.contains("loop") && item["loop"].is_boolean()) sound.loop = item["loop"].get<bool>();
    if (item.contains("bpm") && item["bpm"].is_number()) sound.bpm = item["bpm"].get<double>();
    return sound;
}

}  // namespace velkdev
