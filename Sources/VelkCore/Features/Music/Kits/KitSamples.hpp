#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/List/Table/SampleRecordsView.hpp"
#include "VelkCore/Support/Text/StringMap.hpp"

namespace velk {


// What a kit reads of each sample of one collection, 32 bytes a sample
// instead of a whole record: its id, loudness, whether it may be offered at
// all, its category and its folder and top folder within its added folder,
// the names stored once. Built once per collection and only read after, so
// any number of suggestions may share it; rebuilt when the records change.
class KitSamples {
public:
    // Folder code no sample carries: an anchor folder no sample shares.
    static constexpr std::int32_t noFolder = -1;

    struct Row {
        std::int64_t id = 0;
        double loudnessDB = 0;    // meaningful with hasLoudness
        std::int32_t folder = 0;  // (added folder, folder) code
        std::int32_t top = 0;     // (added folder, top folder) code
        std::int32_t category = 0;  // 0 for none, else 1 + the name's place in categoryNames()
        bool offerable = false;   // shown, analysed and not known to be a loop
        bool hasLoudness = false;
    };

    KitSamples() = default;
    explicit KitSamples(SampleRecordsView samples);

    // Beside the records the column was built from: row i is record i.
    const std::vector<Row>& rows() const { return rows_; }
    const std::vector<std::string>& categoryNames() const { return categoryNames_; }
    // The category code of a name as rows carry it; 0 when no sample has it.
    std::int32_t categoryCode(std::string_view name) const;
    // The codes of a folder, and of a top folder, in one added folder; noFolder when no sample has it.
    std::int32_t folderCode(std::int64_t rootID, std::string_view folder) const;
    std::int32_t topCode(std::int64_t rootID, std::string_view top) const;

private:
    std::vector<Row> rows_;
    std::vector<std::string> categoryNames_;
    StringMap<std::int32_t> categoryCodes_;
    StringMap<std::int32_t> folderCodes_;  // by rootID's bytes then the folder
    StringMap<std::int32_t> topCodes_;
};

}  // namespace velk
