/*
 * Makes one list of invented sample records on the first call and hands out that same const list
 * from then on, so only the first caller pays for the building. One generator with a fixed seed
 * feeds the word choices, while name numbers, packs, use counts and the choice of rows to tag
 * follow from the row index.
 */
#pragma once

// The pack-like library the browsing benchmarks run on.

#include <random>
#include <string>
#include <vector>

#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk::bench {

inline constexpr int libraryRows = 100'000;

// Pack-like names and folders, a few with accents, tags on a third and moods
// on a quarter, as a large sample library has them.
inline const std::vector<SampleRecord>& realisticRecords() {
    static const std::vector<SampleRecord> records = [] {
        const char* kinds[] = {"Kick", "Snare", "Hat_Closed", "Clap", "Perc", "Bass_Loop", "Pad", "FX_Riser", "Vox_Chop", "Tom"};
        const char* moods[] = {"Hard", "Soft", "Dusty", "Bright", "Café", "Über", "Dark", "Wide"};
        const char* folders[] = {"Drums/Kicks", "Drums/Snares", "Drums/Hats", "Loops/Bass", "Textures", "Vocals/Chops"};
        std::mt19937 random(2026);
        // The distribution includes both ends, hence the - 1: ten kinds give indexes 0 to 9.
        auto pick = [&](auto& list) { return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(random)]; };
        std::vector<SampleRecord> out;
        out.reserve(libraryRows);
        for (int i = 0; i < libraryRows; ++i) {
            std::string name = std::string(pick(kinds)) + "_" + pick(moods) + "_" + std::to_string(i % 97 + 1);
            // Packs hold 800 rows: row 799 falls in Pack 1, row 800 in Pack 2 and row 99,999 in
            // Pack 125. Two rows of a pack may draw the same path, but ids never repeat.
            std::string rel = "Packs/Pack " + std::to_string(i / 800 + 1) + "/" + pick(folders) + "/" + name + ".wav";
            SampleRecord record{.id = i + 1, .rootID = 1, .rootPath = "/home/user/Samples", .relPath = rel,
                                .name = name, .ext = "wav", .duration = 1.5, .sampleRate = 44100,
                                .channels = 2, .size = 100'000, .mtime = 0, .status = SampleStatus::ok,
                                .useCount = i % 5 == 0 ? 2 : 0, .cueCount = 0};
            if (i % 3 == 0) record.tags = {pick(moods), std::string("pack") + std::to_string(i / 800)};
            if (i % 4 == 0) record.setMoodsAuto({"Dark"});
            out.push_back(std::move(record));
        }
        return out;
    }();
    return records;
}

}  // namespace velk::bench
