#include <nlohmann/json.hpp>

#include <string>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "ModelsFolderReady.hpp"
#include "VelkCore/Features/Audio/FrontEnd/LogMelExtractor.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Features/Audio/Descriptors/EmbeddingInput.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/EmbedderFactory.hpp"

namespace {

// A file embedded as a search by example embeds it: the embedder chosen as
// the application chooses it, the start of the file decoded and prepared.
// --unprepared gives the model the decoded start as it is (no silence trim,
// no gain), to measure what the preparation does to a model's answers.
int runEmbed(const velkdev::Args& arguments) {
    velkdev::finishInterruptedModelInstall();
    velkdev::Args args;
    bool unprepared = false;
    for (const auto& arg : arguments) {
        if (arg == "--unprepared") unprepared = true;
        else args.push_back(arg);
    }
    const auto choice = velk::EmbedderFactory::make();
    const auto front = choice.provider->frontEnd();
    velk::DescriptorAnalyzer analyzer;
    velk::LogMelExtractor extractor(front);
    const velkdev::Json embedder{{"name", choice.name},
                                 {"version", choice.provider->version()},
                                 {"isFallback", choice.isFallback},
                                 {"note", choice.note},
                                 {"problem", velkdev::json::orNull(choice.problem)}};
    return velkdev::forEachInput(args, [&](const std::string& path) {
        const auto input = velk::EmbeddingInput::load(path, front, analyzer);
        const auto values = choice.provider->embed(extractor.extract(unprepared ? input.audio.samples : input.signal));
        velkdev::Json numbers = velkdev::Json::array();
        for (float v : values) numbers.push_back(velkdev::json::number(v));
        return velkdev::Json{
            {"path", path}, {"embedder", embedder}, {"duration", input.audio.duration}, {"embedding", numbers}};
    });
}

VELKDEV_COMMAND("embed", "FILE... [--unprepared]", "embed each file as a search by example does, with the embedder in use", runEmbed);

}  // namespace
