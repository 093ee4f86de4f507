#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Model/Records/RecordHash.hpp"

namespace velk {

// One output format of a sample pack, stored in the settings by its `id`.
struct PackFormat {
    // Each file keeps its own rate.
    struct SourceRate {
        bool operator==(const SourceRate&) const = default;
    };
    struct HertzRate {
        double hz = 0;
        bool operator==(const HertzRate&) const = default;
    };
    using Rate = std::variant<HertzRate, SourceRate>;

    std::optional<ExportContainer> container;  // absent: files are copied as they are
    std::optional<int> bitDepth;               // 16 or 24
    Rate rate = SourceRate{};

    static PackFormat original() { return {}; }
    static PackFormat wav(int bitDepth, Rate rate) { return {ExportContainer::wav, bitDepth, rate}; }

    // "original", else "wav-24-48000", "flac-16-source", "wav-16-44100.5".
    std::string id() const;
    // The format of an identifier; none for anything that is not one (rates
    // must be finite and above 0).
    static std::optional<PackFormat> fromID(std::string_view id);

    // "Original", "WAV 24-bit 48 kHz", "FLAC 16-bit (source rate)".
    std::string folderName() const;
    // "Original", "WAV 24-bit at 48 kHz", "FLAC 16-bit at source rate".
    std::string summaryName() const;
    bool isOriginal() const { return !container; }
    // The extension of a file written in this format from a source with
    // `sourceExtension`.
    std::string extensionName(std::string_view sourceExtension) const;
    ExportFormat exportFormat() const;

    bool operator==(const PackFormat&) const = default;
    std::size_t hashValue() const;
};

}  // namespace velk

VELK_STD_HASH(velk::PackFormat);
