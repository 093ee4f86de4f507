#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/Collections/PackFormat.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"

namespace velk {

// The model of a pack's readme.txt and its exact text: the text is a file
// format of its own, so its lines, order and separators are fixed here.
struct SamplePackManifest {
    // One written file.
    struct FileLine {
        std::string path;             // relative to its format folder, "/" between components
        std::optional<int> bitDepth;  // absent for a file copied in the original format
        bool isFloat = false;
        double sampleRate = 0;
        int channels = 0;
        double seconds = 0;
        std::optional<std::string> category{};  // a category key
        std::optional<double> bpm{};
        std::optional<std::string> key{};
        std::vector<std::string> tags{};
        std::optional<AudioContainer> fromLossy{};       // the lossy source a converted file was made from
        std::optional<AudioContainer> lossyContainer{};  // a lossy file copied unchanged
    };
    struct FormatSection {
        PackFormat format;
        std::vector<FileLine> files;
    };
    struct SubDescription {
        std::string name;
        std::string text;
    };
    struct CoverLine {
        std::string path;  // relative to the pack's root folder
        std::int64_t width = 0;
        std::int64_t height = 0;
    };
    struct SkipLine {
        std::string name;
        std::string reason;                  // a lower-case sentence fragment
        std::optional<PackFormat> format{};  // absent when no one format is concerned
    };

    std::string name;
    std::optional<std::string> description;
    std::int64_t sampleCount = 0;
    std::vector<FormatSection> formats;
    std::vector<SubDescription> subDescriptions;
    std::vector<CoverLine> covers;
    std::vector<SkipLine> skips;
    std::vector<std::string> emptySubCollections;

    // The whole readme, ending with a line feed, without a carriage return.
    std::string render() const;

    // One file's line, without indentation.
    static std::string fileLine(const FileLine& file);
    // The text's lines (tabs become spaces; empty lines kept).
    static std::vector<std::string> paragraph(const std::string& text);
    // The same lines, each after two spaces.
    static std::vector<std::string> indented(const std::string& text);
};

}  // namespace velk
