/*
 * Reads each file's tags and recording place with two separate readers and prints both in one JSON
 * object per file, working from the path alone, without a library store or an indexing job.
 */
#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "VelkCore/Features/Library/Metadata/FileMetadataReader.hpp"
#include "VelkCore/Features/Library/Metadata/LocationReader.hpp"

namespace {

// The tags and place that indexing and the file-information pass read.
VELKDEV_COMMAND("metadata", "FILE...", "print a file's tags and recording place", [](const velkdev::Args& args) {
    return velkdev::forEachInput(args, [](const std::string& path) {
        return velkdev::Json{{"metadata", velkdev::json::fileMetadata(velk::FileMetadataReader::read(path))},
                             {"location", velkdev::json::location(velk::LocationReader::read(path))}};
    });
});

}  // namespace
