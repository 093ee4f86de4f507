#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Metadata/WavMetadataWriter.hpp"

namespace {

const std::set<std::string> flagNames = {"--backup"};
const std::set<std::string> valueNames = {"--category", "--keyword", "--append-genre"};

// The one argument that is neither an option nor an option's value, and the rest.
std::pair<std::string, velkdev::Args> fileAndOptions(const velkdev::Args& args) {
    std::optional<std::string> file;
    velkdev::Args rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (valueNames.contains(args[i])) {
            rest.push_back(args[i]);
            if (i + 1 < args.size()) rest.push_back(args[++i]);
        } else if (flagNames.contains(args[i]) || args[i].starts_with("--") || file) {
            rest.push_back(args[i]);
        } else {
            file = args[i];
        }
    }
    if (!file) throw std::runtime_error("No input was given.");
    return {*file, rest};
}

VELKDEV_COMMAND("wav-tags", "FILE [--category C] [--keyword K]... [--backup] | FILE --append-genre G",
                "write the category (INFO genre) and keywords into a WAV file, or append a genre; then read "
                "the genre and category back",
                [](const velkdev::Args& args) {
                    return velkdev::single([&] {
                        const auto [file, rest] = fileAndOptions(args);
                        const velkdev::Options options(rest, flagNames, valueNames);
                        std::optional<std::filesystem::path> backup;
                        if (const auto genre = options.value("--append-genre")) {
                            if (options.has("--category") || options.has("--keyword") || options.has("--backup")) {
                                throw std::runtime_error("--append-genre takes no other option.");
                            }
                            velk::WavInfo::appendGenre(*genre, file);
                        } else {
                            backup = velk::WavMetadataWriter::write(options.value("--category"),
                                                                    options.values("--keyword"), file,
                                                                    options.has("--backup"));
                        }
                        const auto written = backup ? std::optional<std::string>(backup->native()) : std::nullopt;
                        return velkdev::Json{{"backup", velkdev::json::orNull(written)},
                                             {"genre", velkdev::json::orNull(velk::WavInfo::genre(file))},
                                             {"category", velkdev::json::orNull(velk::WavInfo::category(file))}};
                    });
                });

}  // namespace
