/*
 * Reads a model's whole answer from standard input, lets QueryCaptions pick the captions out of it
 * for one sentence, and returns them in one JSON object beside those CaptionJoin keeps. No model
 * runs here, so the reading and joining rules can be tried on any saved answer.
 */
#include <nlohmann/json.hpp>

#include <iostream>
#include <iterator>
#include <stdexcept>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Search/Sentences/CaptionJoin.hpp"
#include "VelkCore/Features/Search/Sentences/QueryCaptions.hpp"

namespace {

VELKDEV_COMMAND("captions", "--sentence TEXT [--count N]", "the captions read from a model's answer on standard input, and those a search keeps",
                [](const velkdev::Args& args) {
                    return velkdev::single([&] {
                        const velkdev::Options options(args, {}, {"--sentence", "--count"});
                        const auto sentence = options.value("--sentence");
                        if (!sentence) throw std::runtime_error("--sentence is needed.");
                        const auto count = options.value("--count");
                        // Without --count the limit is mostWanted, the class's own figure.
                        const velk::QueryCaptions query{
                            *sentence, count ? static_cast<int>(options.integer(*count)) : velk::QueryCaptions::mostWanted};
                        // Reads to the end of input with spaces and line breaks kept; the options
                        // are checked before this, so a missing sentence fails without waiting for
                        // input.
                        const std::string answer{std::istreambuf_iterator<char>(std::cin), {}};
                        const auto captions = query.captions(answer);
                        // "agreeing": those a search joins to the sentence.
                        return velkdev::Json{{"captions", captions},
                                             {"agreeing", velk::CaptionJoin::agreeing(*sentence, captions)}};
                    });
                });

}  // namespace
