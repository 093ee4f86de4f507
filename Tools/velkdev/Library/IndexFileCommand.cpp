/*
 * Runs each named file through the indexing pipeline's single-file entry point and turns the
 * outcome into JSON. Flags are read first: they fill in one job and choose the embedder, and both
 * then serve the whole run. A worker context built from that embedder's front end supplies the
 * extractor and analyzer for every file. Each file ends as a failure message or as the road taken
 * merged with the indexed sample's fields.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "Models/ModelsFolderReady.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/EmbedderFactory.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"

namespace {

using velkdev::Json;
using velkdev::json::number;
using velkdev::json::orNull;

// Lists are built up front, while absent descriptors or file metadata become null, so every key is
// present whatever the file yielded.
Json sampleJson(const velk::IndexedSample& s) {
    // An explicit array keeps an empty embedding printing as [], since a default-constructed Json
    // would print as null; cues and segments do the same.
    Json embedding = Json::array();
    for (float v : s.embedding) embedding.push_back(number(v));
    Json cues = Json::array();
    for (const auto& cue : s.cues) cues.push_back({{"frame", cue.frame}, {"label", cue.label}});
    Json segments = Json::array();
    for (const auto& segment : s.segments) segments.push_back({{"start", segment.start}, {"end", segment.end}});
    return Json{{"id", s.id},
                {"duration", number(s.duration)},
                {"sampleRate", number(s.sampleRate)},
                {"channels", s.channels},
                {"embedding", embedding},
                {"fingerprint", orNull(s.fingerprint)},
                {"modelVersion", s.modelVersion},
                {"cues", cues},
                {"descriptors", s.descriptors ? velkdev::json::descriptors(*s.descriptors) : Json(nullptr)},
                {"segments", segments},
                {"location", velkdev::json::location(s.location)},
                {"fileMetadata", s.fileMetadata ? velkdev::json::fileMetadata(*s.fileMetadata) : Json(nullptr)},
                {"hasFileInfo", s.hasFileInfo}};
}

// One file through indexing as a worker runs it: with the built-in embedder,
// or with --listening-model the embedder the application chooses (the
// installed pack), so the indexing road's embeddings can be compared with
// other roads'.
VELKDEV_COMMAND("index-file", "FILE... [--field-recording] [--regular-sample] [--transient] [--listening-model]",
                "index files with the built-in embedder (or the one in use) and print the road taken and the result",
                [](const velkdev::Args& args) {
                    // Runs before an embedder is chosen below, so the factory makes its choice
                    // after this step.
                    velkdev::finishInterruptedModelInstall();
                    // One job serves all files: the flags set here carry over, and only the id and
                    // url change per file.
                    velk::IndexJob job{};
                    velkdev::Args files;
                    bool listeningModel = false;
                    for (const auto& arg : args) {
                        // Flags may stand anywhere among the files and apply to all of them, even
                        // those named earlier; any other argument is taken as a path.
                        if (arg == "--listening-model") listeningModel = true;
                        else if (arg == "--field-recording") job.isFieldRecording = true;
                        else if (arg == "--regular-sample") job.isRegularSample = true;
                        else if (arg == "--transient") job.readsCategoryTag = true;
                        else files.push_back(arg);
                    }
                    // The shared pointer keeps the embedder alive for the reference below and for
                    // the whole loop, after the factory's temporary result is gone.
                    const std::shared_ptr<const velk::EmbeddingProvider> provider =
                        listeningModel ? velk::EmbedderFactory::make().provider
                                       : std::make_shared<const velk::HandcraftedEmbedder>();
                    const velk::EmbeddingProvider& embedder = *provider;
                    // Built from the same embedder that is passed to embedOne, so the front end
                    // and the embedder belong together.
                    velk::WorkerContext context(embedder.frontEnd());
                    return velkdev::forEachInput(files, [&](const std::string& path) {
                        // Gives each input its own id within the run, even when the same path is
                        // named twice.
                        job.id += 1;
                        job.url = path;
                        const auto result = velk::IndexingPipeline::embedOne(
                            job, context.extractor, context.analyzer, embedder, context, -1, std::nullopt, {});
                        // The result has two layers: an empty optional means no outcome at all and
                        // throws, while a failure held inside it is an ordinary answer and is
                        // printed.
                        if (!result) throw std::runtime_error("Indexing stopped before the file was done.");
                        if (const auto* failure = std::get_if<velk::IndexFailure>(&*result))
                            return Json{{"failure", failure->message}};
                        // The road is an empty string when the context recorded none. The merge
                        // keeps it, because sampleJson has no key of that name.
                        Json out{{"road", context.lastRoad ? std::string(velk::toString(*context.lastRoad)) : ""}};
                        out.update(sampleJson(std::get<velk::IndexSuccess>(*result).sample));
                        return out;
                    });
                });

}  // namespace
