/*
 * Lists the known models with their state and writes the diagnostics text. One table supplies the
 * file names, the shown names and the order of the models, so the inventory functions agree with
 * each other. The report joins system, models, library counts and log into lines and redacts them
 * together at the end.
 */
#include "VelkCore/Features/App/Diagnostics/DiagnosticsReport.hpp"

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "VelkCore/Features/App/Diagnostics/PrivacyRedactor.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Support/Text/InternetDate.hpp"

namespace velk {
namespace {

// File name first, shown name second. A new model needs a row here and a higher array size.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> inventory{{
    {"CLAPAudio", "CLAP audio"},
    {"CLAPText", "CLAP text"},
    {"DeepFilterNet3", "Noise reduction"},
    {"BirdNET3", "BirdNET species"},
    {"BirdNET3Geo", "BirdNET Geomodel"},
}};

bool locationExists(const std::filesystem::path& location) {
    auto text = location.string();
    // A path ending in a slash matches only a folder, so the slash is removed to find a plain file
    // too. "/" alone is kept.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    std::error_code error;
    // An error while looking counts as not there, without an exception.
    return std::filesystem::exists(text, error);
}

std::string modelState(const ModelStatus& model) {
    // Decided first, so a model that is loaded but not found on disk reads "not installed".
    if (!model.installed) return "not installed";
    return model.loaded ? "installed, loaded" : "installed, not loaded";
}

}  // namespace

const std::vector<std::string>& ModelInventory::modelFiles() {
    // Built once, at the first call, so the returned reference stays valid for later callers.
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        for (const auto& [file, name] : inventory) out.emplace_back(file);
        return out;
    }();
    return files;
}

std::string ModelInventory::displayName(std::string_view file) {
    for (const auto& [known, name] : inventory)
        if (known == file) return std::string(name);
    // An unknown file name is shown as it is.
    return std::string(file);
}

std::vector<ModelStatus> ModelInventory::current() {
    const auto loaded = ModelLocator::loadedModels();
    std::vector<ModelStatus> out;
    for (const auto& [file, name] : inventory) {
        bool installed = false;
        for (const auto& location : ModelLocator::searchLocations(file))
            if (locationExists(location)) {
                installed = true;
                break;
            }
        // Loaded models are looked up by file name, not by the shown name.
        out.push_back({std::string(name), installed, loaded.contains(std::string(file))});
    }
    return out;
}

std::string DiagnosticsReport::text() const {
    std::vector<std::string> lines{"Tessmere diagnostics", system.summary(), "Made: " + internetDateTime(generated), "",
                                   "Models"};
    for (const auto& model : models) lines.push_back("- " + model.name + ": " + modelState(model));
    lines.push_back("- Embedding in use: " + embedding.value_or("none yet"));
    lines.push_back("");
    lines.push_back("Library");
    lines.push_back("- " + std::to_string(library.files) + " files, " + std::to_string(library.fieldRecordings) +
                    " field recordings, in " + std::to_string(library.folders) + " folders");
    lines.push_back("- " + std::to_string(library.unreadable) + " could not be read");
    lines.push_back("");
    appendLogSection(lines, log);
    // Redaction runs last, over the joined text, so it covers the log and the model names as well.
    // Lines added after this call would go out unredacted.
    return PrivacyRedactor::redact(joinedLines(lines), terms);
}

}  // namespace velk
