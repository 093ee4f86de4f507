/*
 * Reads standard input to its end, hands it with the values of --term to PrivacyRedactor and gives
 * the result back as one JSON object under "text".
 */
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/App/Diagnostics/PrivacyRedactor.hpp"

namespace {
VELKDEV_COMMAND("redact", "[--term T]...", "redact paths, file names and the given terms in standard input",
                [](const velkdev::Args& args) {
                    return velkdev::single([&] {
                        const velkdev::Options options(args, {}, {"--term"});
                        // The stream buffer iterators keep spaces and line breaks, which formatted
                        // reading with >> would skip.
                        const std::string input{std::istreambuf_iterator<char>(std::cin),
                                                std::istreambuf_iterator<char>()};
                        return velkdev::Json{
                            {"text", velk::PrivacyRedactor::redact(input, options.values("--term"))}};
                    });
                });
}  // namespace
