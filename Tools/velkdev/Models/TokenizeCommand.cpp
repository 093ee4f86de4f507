/*
 * Shows how the CLAP text encoder's tokenizer splits and numbers texts. Arguments are first sorted
 * into options and texts, then the texts go through forEachInput, which shares one tokenizer
 * between them. The vocabulary and merges files come from the options or, failing that, from the
 * model locator.
 */
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "VelkCore/Features/Audio/ML/Tokenizers/BPETokenizer.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapTextEncoder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace {

std::filesystem::path tokenizerFile(const std::optional<std::string>& given, std::string_view name) {
    // A given path is returned as it stands, without looking whether it exists.
    if (given) return *given;
    if (auto found = velk::ModelLocator::resource(name)) return *found;
    throw std::runtime_error(std::string(name) + " was not found; give it with --vocab or --merges.");
}

int runTokenize(const velkdev::Args& args) {
    std::optional<std::string> vocab, merges;
    std::int64_t length = velk::ClapTextEncoder::tokenCount;
    velkdev::Args texts;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--vocab" || arg == "--merges" || arg == "--length") {
            // The error is thrown inside single, the route other commands' failures take. The
            // lambda has to name its return type, since a body that only throws would be deduced
            // as void.
            if (i + 1 >= args.size()) return velkdev::single([&]() -> velkdev::Json {
                throw std::runtime_error(arg + " needs a value.");
            });
            // Steps past the value, so that it is not read again as a text.
            const std::string& value = args[++i];
            if (arg == "--vocab") vocab = value;
            if (arg == "--merges") merges = value;
            if (arg == "--length") {
                const auto parsed = velk::NumberText::parseInt(value);
                if (!parsed) return velkdev::single([&]() -> velkdev::Json {
                    throw std::runtime_error("Not a whole number: " + value);
                });
                length = *parsed;
            }
        } else {
            // Anything but the three options is a text, even an unknown word that starts with
            // dashes.
            texts.push_back(arg);
        }
    }
    std::optional<velk::BPETokenizer> tokenizer;
    return velkdev::forEachInput(texts, [&](const std::string& text) {
        // Built at the first text and kept for the rest, so a missing file is reported from inside
        // forEachInput. If finding a file throws, the optional stays empty and a further text
        // would try again.
        if (!tokenizer)
            tokenizer.emplace(tokenizerFile(vocab, velk::ClapTextEncoder::vocabFile),
                              tokenizerFile(merges, velk::ClapTextEncoder::mergesFile));
        const auto encoding = tokenizer->encode(text, length);
        return velkdev::Json{{"text", text},
                             {"tokens", tokenizer->tokenize(text)},
                             {"ids", encoding.ids},
                             {"mask", encoding.mask}};
    });
}

VELKDEV_COMMAND("tokenize", "[--vocab F --merges F] [--length N] TEXT...",
                "the text model's token ids of each text, alone and padded to the model's length (48)", runTokenize);

}  // namespace
