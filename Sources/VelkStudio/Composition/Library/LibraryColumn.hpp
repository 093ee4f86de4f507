#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"

namespace velk {

struct SampleRecord;

// Texts of a sample that the table and other views show.
namespace SampleTexts {
// Manual tempo first, marked "*": "120", "92.5", "120*".
std::string bpmText(const SampleRecord& record);
// "-12.3 dB", "0.0 dB".
std::string levelText(const SampleRecord& record);
// "850 Hz", "2.4 kHz".
std::string brightnessText(const SampleRecord& record);
// "Field recording", "Loop", "One-shot" or "".
std::string typeText(const SampleRecord& record);
}  // namespace SampleTexts

// One column of the library table: the sort it stands for, its header,
// widths, how it starts and draws, and its cell text. `all` is the single
// source of the columns and their default order.
struct LibraryColumn {
    using Column = LibrarySortChoice::Column;
    using CellText = std::string (*)(const SampleRecord&);

    Column sort;
    std::string title;
    double width;
    double minWidth;
    bool hiddenByDefault;
    bool monospacedDigits;
    bool truncatesHead;
    CellText text;

    std::string_view id() const { return toString(sort); }

    static const std::vector<LibraryColumn>& all();
    static const std::map<std::string, const LibraryColumn*, std::less<>>& byID();

    // Cell texts, exposed for the views that show the same numbers.
    static std::string plainCount(std::int64_t count);
    static std::string timesCount(std::int64_t count);
    static std::string rateText(double sampleRate);
    static std::string channelText(int channels);
    static std::string modifiedText(double mtime);
};

}  // namespace velk
