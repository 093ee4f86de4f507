/*
 * Turns each text argument into an embedding vector, loading one encoder up front and sharing it
 * among all the texts. A load that fails doesn't end the command there: the exception is kept and
 * thrown again inside the callback for each text. The version tag comes from ClapEmbedder, not
 * from the encoder, so it is available even without one.
 */
#include <nlohmann/json.hpp>

#include <exception>
#include <string>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "ModelsFolderReady.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapTextEncoder.hpp"

namespace {

int runEmbedText(const velkdev::Args& args) {
    velkdev::finishInterruptedModelInstall();
    std::shared_ptr<velk::ClapTextEncoder> encoder;
    std::exception_ptr failure;
    try {
        encoder = velk::ClapTextEncoder::load();
    } catch (...) {
        failure = std::current_exception();  // reported for each text
    }
    const std::string version = velk::ClapEmbedder::versionTag();
    return velkdev::forEachInput(args, [&](const std::string& text) {
        // This must come before encoder is used, since the pointer is still null when load()
        // threw.
        if (failure) std::rethrow_exception(failure);
        velkdev::Json numbers = velkdev::Json::array();
        for (float v : encoder->embed(text)) numbers.push_back(velkdev::json::number(v));
        return velkdev::Json{{"text", text}, {"version", version}, {"embedding", numbers}};
    });
}

VELKDEV_COMMAND("embed-text", "TEXT...", "embed each text with the text model, in the listening model's space", runEmbedText);

}  // namespace
