// velkdev species-detect FILE... [--latitude LAT --longitude LON]: the species
// the installed model hears in each file, window by window, restricted to
// those of the place when one is given.

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Command.hpp"
#include "Models/ModelsFolderReady.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesClassifier.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesDetector.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLocationFilter.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace {

constexpr const char* usageSpeciesDetect = "FILE... [--latitude LAT --longitude LON]";

struct DetectArguments {
    std::vector<std::string> files;
    std::optional<double> latitude;
    std::optional<double> longitude;
};

DetectArguments detectArguments(const velkdev::Args& args) {
    DetectArguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg != "--latitude" && arg != "--longitude") {
            parsed.files.push_back(arg);
            continue;
        }
        if (i + 1 >= args.size()) throw std::runtime_error(arg + " needs a value.");
        const std::optional<double> value = velk::NumberText::parseDouble(args[++i]);
        if (!value) throw std::runtime_error("Not a number: " + args[i]);
        (arg == "--latitude" ? parsed.latitude : parsed.longitude) = value;
    }
    if (parsed.latitude.has_value() != parsed.longitude.has_value())
        throw std::runtime_error("--latitude and --longitude go together.");
    return parsed;
}

// The model, its labels and the place's species, loaded once for every file.
struct DetectSetup {
    std::vector<std::string> files;
    std::optional<velk::SpeciesDetector> detector;
    std::optional<velk::SpeciesAllowed> allowed;
};

DetectSetup detectSetup(const velkdev::Args& args) {
    DetectArguments parsed = detectArguments(args);
    if (parsed.files.empty())
        throw std::runtime_error(std::string("Usage: velkdev species-detect ") + usageSpeciesDetect);
    auto classifier = velk::SpeciesClassifier::load();
    const auto labels = velk::SpeciesLabels::load(velk::SpeciesLabels::detectorFile);
    if (!labels) throw std::runtime_error("The species labels are missing: install the species model again.");
    DetectSetup setup;
    setup.files = std::move(parsed.files);
    setup.detector.emplace(std::move(classifier), *labels);
    if (parsed.latitude) {
        const auto place = velk::GeoPoint::make(*parsed.latitude, *parsed.longitude);
        if (!place) throw std::runtime_error("The place is not on earth.");
        setup.allowed = velk::SpeciesLocationFilter::load()->allowed(*place);
    }
    return setup;
}

int speciesDetect(const velkdev::Args& args) {
    velkdev::finishInterruptedModelInstall();
    DetectSetup setup;
    try {
        setup = detectSetup(args);
    } catch (const std::exception& error) {
        // The command's boundary: argument, model and label failures alike become its error line.
        velkdev::printLine(velkdev::Json{{"error", error.what()}});
        return 1;
    }
    return velkdev::forEachInput(setup.files, [&](const std::string& file) {
        const double duration = velk::AudioDecoder::fileInfo(file).duration;
        const auto heard = setup.detector->detect(file, duration, setup.allowed, [] { return false; });
        velkdev::Json detections = velkdev::Json::array();
        for (const velk::SpeciesDetection& detection : heard.value_or(std::vector<velk::SpeciesDetection>{}))
            detections.push_back({{"start", detection.start},
                                  {"end", detection.end},
                                  {"scientific", detection.scientific},
                                  {"common", detection.common},
                                  {"confidence", detection.confidence}});
        return velkdev::Json{{"file", file}, {"detections", std::move(detections)}};
    });
}

VELKDEV_COMMAND("species-detect", usageSpeciesDetect,
                "the species heard in each file with the installed model: file, detections (start, end, "
                "scientific, common, confidence); with a place only the species possible there",
                speciesDetect);

}  // namespace
