// The species a library keeps for its recordings, as the inspector reads
// them: per id its occurrences with kind, best window, spans and windows.

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibrarySpecies.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Coordination/Species/StoreSpeciesOccurrences.hpp"

namespace {

// A stored confidence as its float reads ("0.9", not 0.8999999761581421).
double speciesShownConfidence(float value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double shown = value;
    std::from_chars(text, written.ptr, shown);
    return shown;
}

velkdev::Json speciesOccurrenceJson(const velk::SpeciesOccurrence& occurrence, std::optional<velk::SpeciesKind> kind) {
    velkdev::Json spans = velkdev::Json::array();
    for (const velk::TimeSpan& span : occurrence.spans) spans.push_back(velkdev::Json::array({span.start, span.end}));
    return velkdev::Json{{"scientific", occurrence.scientific},
                         {"common", occurrence.common},
                         {"kind", kind ? velkdev::Json(std::string(velk::toString(*kind))) : velkdev::Json(nullptr)},
                         {"best",
                          {{"start", occurrence.best.start},
                           {"end", occurrence.best.end},
                           {"confidence", speciesShownConfidence(occurrence.best.confidence)}}},
                         {"spans", spans},
                         {"windows", occurrence.windows}};
}

int speciesOccurrences(const velkdev::Args& args) {
    std::optional<std::string> library;
    double minimum = velk::LibrarySpecies::reportedConfidence;
    std::vector<std::string> ids;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (arg == "--library" || arg == "--minimum") {
                if (i + 1 >= args.size()) throw std::runtime_error(arg + " needs a value.");
                const std::string& value = args[++i];
                if (arg == "--library") {
                    library = value;
                } else if (const auto parsed = velk::NumberText::parseDouble(value)) {
                    minimum = *parsed;
                } else {
                    throw std::runtime_error("Not a number: " + value);
                }
            } else if (arg.starts_with("--")) {
                throw std::runtime_error("Unknown argument: " + arg);
            } else {
                ids.push_back(arg);
            }
        }
        if (!library) throw std::runtime_error("--library is required.");
    } catch (const std::runtime_error& error) {
        velkdev::printLine(velkdev::Json{{"error", error.what()}});
        return 1;
    }
    std::optional<velk::LibraryStore> store;
    std::optional<velk::StoreSpeciesOccurrences> reader;
    return velkdev::forEachInput(ids, [&](const std::string& text) {
        const std::int64_t id = velkdev::Options({}, {}, {}).integer(text);
        if (!store) {
            store.emplace(velkdev::Options::existingLibraryFile(*library));
            reader.emplace(*store);
        }
        velkdev::Json list = velkdev::Json::array();
        for (const velk::SpeciesOccurrence& occurrence : reader->speciesOccurrences(id, minimum))
            list.push_back(speciesOccurrenceJson(occurrence, reader->kind(occurrence.scientific)));
        return velkdev::Json{{"id", id}, {"occurrences", list}};
    });
}

VELKDEV_COMMAND("species-occurrences", "--library DATA_DIR ID... [--minimum C]",
                "the species a library keeps for each recording, joined into spans, as the inspector shows them",
                speciesOccurrences);

}  // namespace
