// velkdev pack-readme MANIFEST.json: prints the readme.txt a sample pack
// carries for that manifest. MANIFEST.json holds the manifest's fields by
// name; formats by id ({"format": "wav-24-48000", "files": [...]}),
// containers by raw value ("mp3").
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>

#include "Command.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackManifest.hpp"

namespace {

using velkdev::Json;

// Fills a manifest from JSON and prints the text it renders, without opening a library. The
// manifest is built from the top down: each format section resolves its format id and then reads
// its file lines, and the cover, skip and sub-collection lists follow. Required fields are read
// with at(), which throws when they are missing, while the others fall back to a default or stay
// empty. Every such exception ends in packReadme, which prints it as an error object and returns
// 1.
velk::PackFormat readmeFormat(const Json& id) {
    const auto format = velk::PackFormat::fromID(id.get<std::string>());
    if (!format) throw std::runtime_error("Not a pack format: " + id.dump());
    return *format;
}

// Treats an absent key and a null alike as no value. A value of the wrong type still throws, so a
// bpm given as text is an error and not an empty field.
template <typename T>
std::optional<T> readmeOptional(const Json& json, const char* key) {
    if (!json.contains(key) || json[key].is_null()) return std::nullopt;
    return json[key].get<T>();
}

// Has three outcomes: no key or null gives no container, a known name gives that container, and an
// unknown name throws, so a misspelt container is not taken for an absent one.
std::optional<velk::AudioContainer> readmeContainer(const Json& json, const char* key) {
    const auto raw = readmeOptional<std::string>(json, key);
    if (!raw) return std::nullopt;
    const auto container = velk::audioContainerFrom(*raw);
    if (!container) throw std::runtime_error("Unknown container: " + *raw);
    return container;
}

// Only the path is required. Fields read through readmeOptional accept null; those read with
// value() take their default only when the key is absent, and an explicit null there throws a type
// error.
velk::SamplePackManifest::FileLine readmeFileLine(const Json& json) {
    velk::SamplePackManifest::FileLine file;
    file.path = json.at("path").get<std::string>();
    file.bitDepth = readmeOptional<int>(json, "bitDepth");
    file.isFloat = json.value("isFloat", false);
    file.sampleRate = json.value("sampleRate", 0.0);
    file.channels = json.value("channels", 0);
    file.seconds = json.value("seconds", 0.0);
    file.category = readmeOptional<std::string>(json, "category");
    file.bpm = readmeOptional<double>(json, "bpm");
    file.key = readmeOptional<std::string>(json, "key");
    file.tags = json.value("tags", std::vector<std::string>());
    file.fromLossy = readmeContainer(json, "fromLossy");
    file.lossyContainer = readmeContainer(json, "lossyContainer");
    return file;
}

velk::SamplePackManifest readmeManifest(const Json& json) {
    velk::SamplePackManifest manifest;
    manifest.name = json.at("name").get<std::string>();
    manifest.description = readmeOptional<std::string>(json, "description");
    // The count is taken as given and not derived from the file lines: a manifest that lists three
    // files but has no "sampleCount" gets 0.
    manifest.sampleCount = json.value("sampleCount", std::int64_t{0});
    for (const auto& section : json.value("formats", Json::array())) {
        // Each section needs a valid format id, even when it lists no files.
        velk::SamplePackManifest::FormatSection out{readmeFormat(section.at("format")), {}};
        for (const auto& file : section.value("files", Json::array())) out.files.push_back(readmeFileLine(file));
        manifest.formats.push_back(std::move(out));
    }
    for (const auto& sub : json.value("subDescriptions", Json::array()))
        manifest.subDescriptions.push_back({sub.at("name").get<std::string>(), sub.at("text").get<std::string>()});
    for (const auto& cover : json.value("covers", Json::array()))
        manifest.covers.push_back({cover.at("path").get<std::string>(), cover.at("width").get<std::int64_t>(),
                                   cover.at("height").get<std::int64_t>()});
    for (const auto& skip : json.value("skips", Json::array())) {
        velk::SamplePackManifest::SkipLine line{skip.at("name").get<std::string>(),
                                                skip.at("reason").get<std::string>()};
        // The line's format stays unset unless the skip names one, and null counts as not naming
        // one.
        if (skip.contains("format") && !skip["format"].is_null()) line.format = readmeFormat(skip["format"]);
        manifest.skips.push_back(std::move(line));
    }
    manifest.emptySubCollections = json.value("emptySubCollections", std::vector<std::string>());
    return manifest;
}

// Handles its own errors instead of going through single, because a successful run prints plain
// text and not a JSON object.
int packReadme(const velkdev::Args& args) {
    try {
        if (args.size() != 1) throw std::runtime_error("Usage: velkdev pack-readme MANIFEST.json");
        std::ifstream in(args[0]);
        if (!in) throw std::runtime_error("Cannot read " + args[0] + ".");
        // The whole text is rendered before anything is written, so a bad manifest leaves only the
        // error object on the output and no half of a readme.
        std::cout << readmeManifest(Json::parse(in)).render() << std::flush;
        return 0;
    } catch (const std::exception& e) {
        velkdev::printLine(Json{{"error", e.what()}});
        return 1;
    }
}

}  // namespace

VELKDEV_COMMAND("pack-readme", "MANIFEST.json", "print the readme.txt a sample pack carries for a manifest",
                packReadme);
