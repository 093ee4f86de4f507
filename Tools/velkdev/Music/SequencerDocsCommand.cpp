// velkdev sequencer-docs --data DIR [--preferences FILE] [--migrate]: what the
// drum and melody documents in a data folder hold, after moving the copies an
// older version kept in the settings file into their files when asked.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Music/SavedSounds/SequencerDocuments.hpp"
#include "VelkCore/Storage/Documents/DocumentStore.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace {

using velkdev::Json;
namespace fs = std::filesystem;

// The file's document, else the settings copy an older version kept: what
// the program would open. An undecodable file is not set aside: the command
// only looks.
template <class Document>
std::optional<Document> documentIn(const fs::path& folder, const velk::Preferences* defaults) {
    // Only a failed read falls through to the settings copy. A file that reads but does not decode
    // ends the search here, so a damaged drum file shows as null even when the settings still hold
    // a good copy.
    const auto bytes = velk::FileBytes::read(folder / std::string(Document::fileName));
    if (bytes) return velk::DocumentStore<Document>::decodedFromLegacyData(*bytes);
    if (defaults) return velk::DocumentStore<Document>::decodedFromPreferences(*defaults);
    return std::nullopt;
}

// Whether a settings copy became the document's file.
template <class Document>
bool migrated(velk::Preferences& defaults, const fs::path& folder) {
    const fs::path file = folder / std::string(Document::fileName);
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link under the file's name counts as
    // present. The error_code overload keeps a missing path from throwing.
    const bool before = fs::exists(fs::symlink_status(file, ec));
    if (!velk::DocumentStore<Document>::migrateLegacy(defaults, folder))
        throw std::runtime_error("The " + std::string(Document::fileName) + " settings copy could not be moved.");
    // True only when the file appeared during the call. If it was already there, the answer is
    // false even though migrateLegacy succeeded.
    return !before && fs::exists(fs::symlink_status(file, ec));
}

Json drumsSummary(const std::optional<velk::DrumDocument>& document) {
    if (!document) return nullptr;
    const velk::DrumPattern& pattern = document->pattern;
    return Json{{"presetID", document->presetID ? Json(*document->presetID) : Json(nullptr)},
                {"bars", pattern.bars},
                {"swing", pattern.swing},
                {"tracks", pattern.tracks.size()}};
}

Json melodySummary(const std::optional<velk::MelodyDocument>& document) {
    if (!document) return nullptr;
    // Notes are summed over all tracks: two tracks with 3 and 5 notes print as 8.
    std::size_t notes = 0;
    for (const velk::MelodyTrack& track : document->pattern.tracks) notes += track.notes.size();
    return Json{{"bars", document->pattern.bars}, {"tracks", document->pattern.tracks.size()}, {"notes", notes}};
}

int runSequencerDocs(const velkdev::Args& args) {
    return velkdev::single([&] {
        const velkdev::Options options(args, {"--migrate"}, {"--data", "--preferences"});
        const fs::path folder = options.required("--data");
        std::error_code ec;
        // With the error_code overload a path that cannot be examined answers false instead of
        // throwing, so it ends in the same message as a missing folder.
        if (!fs::is_directory(folder, ec))
            throw std::runtime_error("The data folder \"" + folder.string() + "\" does not exist.");
        // This check is what lets the migration below dereference defaults: --migrate implies
        // --preferences, and that option either fills the pointer or throws.
        if (options.has("--migrate") && !options.has("--preferences"))
            throw std::runtime_error("--migrate needs --preferences FILE.");
        // Stays null without --preferences, and documentIn then looks at the files alone.
        std::unique_ptr<velk::JSONFilePreferences> defaults;
        if (const auto file = options.value("--preferences")) {
            if (!fs::is_regular_file(*file, ec))
                throw std::runtime_error("The settings file \"" + *file + "\" does not exist.");
            defaults = std::make_unique<velk::JSONFilePreferences>(*file);
        }
        // Both stay false without --migrate, so the printed object has the same keys either way.
        Json moved{{"drums", false}, {"melody", false}};
        if (options.has("--migrate")) {
            moved["drums"] = migrated<velk::DrumDocument>(*defaults, folder);
            moved["melody"] = migrated<velk::MelodyDocument>(*defaults, folder);
            // Flushed once, after both documents have had their turn with the same settings
            // object.
            defaults->flush();
        }
        // The summaries are read after the migration, so with --migrate they show the folder as
        // the move left it.
        return Json{{"drums", drumsSummary(documentIn<velk::DrumDocument>(folder, defaults.get()))},
                    {"melody", melodySummary(documentIn<velk::MelodyDocument>(folder, defaults.get()))},
                    {"migrated", std::move(moved)}};
    });
}

VELKDEV_COMMAND("sequencer-docs", "--data DIR [--preferences FILE] [--migrate]",
                "the drum and melody documents of a data folder, moving older settings copies in with --migrate",
                runSequencerDocs);

}  // namespace
