// velkdev species-model [FILE]: the installed species classifier (its input,
// its worker plan, its labels, the location model beside it) and, with FILE,
// the species it hears in the file's first window.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Command.hpp"
#include "Models/ModelsFolderReady.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesClassifier.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesDetector.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLocationModel.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"

namespace {

constexpr const char* usageSpeciesModel = "[FILE]";

const char* speciesCopyName(velk::SpeciesModelCopy copy) {
    switch (copy) {
    case velk::SpeciesModelCopy::primary: return "primary";
    case velk::SpeciesModelCopy::neuralEngine: return "neuralEngine";
    case velk::SpeciesModelCopy::cpu: return "cpu";
    }
    return "primary";
}

// The first window's best species, read from a batch slot as the pipeline reads them.
velkdev::Json firstWindowCandidates(const velk::SpeciesDetector& detector, const std::string& file) {
    using velk::SpeciesClassifier;
    using velk::SpeciesDetector;
    const std::vector<float> samples = velk::AudioDecoder::decode(file, 0, SpeciesDetector::windowSeconds,
                                                                  SpeciesClassifier::sampleRate);
    const SpeciesClassifier& classifier = detector.classifier();
    auto slots = classifier.borrowBatchSlots(1);
    velk::SpeciesFrontEnd::Scratch scratch;
    slots[0]->writeWindow(0, samples.data(), static_cast<std::int64_t>(samples.size()), scratch);
    const velk::ModelPrediction prediction = SpeciesClassifier::predictBatch(*classifier.primaryModel(), *slots[0]);
    const auto& labels = detector.labels().species();
    const auto rows = SpeciesClassifier::extractCandidates(*prediction.find("probabilities"), 1, {},
                                                           SpeciesDetector::candidateFloor,
                                                           SpeciesDetector::perWindowLimit,
                                                           static_cast<std::int64_t>(labels.size()));
    classifier.returnBatchSlots(std::move(slots));
    velkdev::Json candidates = velkdev::Json::array();
    for (const auto& candidate : rows.at(0)) {
        const auto& label = labels.at(static_cast<std::size_t>(candidate.index));
        candidates.push_back({{"scientific", label.scientific},
                              {"common", label.common},
                              {"probability", candidate.probability}});
    }
    return candidates;
}

velkdev::Json speciesModel(const velkdev::Args& args) {
    velkdev::finishInterruptedModelInstall();
    if (args.size() > 1) throw std::runtime_error(std::string("Usage: velkdev species-model ") + usageSpeciesModel);
    using velk::SpeciesClassifier;
    const bool installed = SpeciesClassifier::isInstalled();
    const auto classifier = SpeciesClassifier::load();
    const auto labels = velk::SpeciesLabels::load(velk::SpeciesLabels::detectorFile);

    velkdev::Json out;
    out["installed"] = installed;
    if (const auto* spectrogram = std::get_if<velk::SpeciesInput::Spectrogram>(&classifier->inputMode())) {
        out["inputMode"] = "spectrogram";
        out["batch"] = spectrogram->batchSize;
        out["half"] = spectrogram->half;
    } else {
        out["inputMode"] = "audio";
        out["batch"] = 1;
        out["half"] = false;
    }
    velkdev::Json workers = velkdev::Json::array();
    for (const auto& entry : classifier->workerPlan(velk::BoundedConcurrency::activeProcessorCount()))
        workers.push_back({{"model", speciesCopyName(entry.copy)}, {"minRemainingBatches", entry.minRemainingBatches}});
    out["workers"] = std::move(workers);
    out["labels"] = labels ? labels->species().size() : 0;
    out["geoInstalled"] = velk::SpeciesLocationModel::isInstalled();
    if (args.size() == 1) {
        if (!labels) throw std::runtime_error("The species labels are missing: install the species model again.");
        out["candidates"] = firstWindowCandidates(velk::SpeciesDetector(classifier, *labels), args[0]);
    }
    return out;
}

VELKDEV_COMMAND("species-model", usageSpeciesModel,
                "the installed species classifier: installed, inputMode, batch, half, workers (model, "
                "minRemainingBatches), labels, geoInstalled; with FILE the candidates of its first 3 s "
                "(scientific, common, probability)",
                [](const velkdev::Args& args) { return velkdev::single([&] { return speciesModel(args); }); });

}  // namespace
