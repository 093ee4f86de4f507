// velkdev source-format FILE... [--format JSON]: what each audio file is, and
// what an export format resolves to for it.
#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"

namespace {

using velkdev::Json;

// {"bitDepth": "int24", "mono": false, "stereo": false, "sampleRate": 48000, "container": "flac"}, each optional.
velk::ExportFormat requestedFormat(const std::string& text) {
    // Text that is not valid JSON throws here, and sourceFormat turns that into its error line.
    const Json json = Json::parse(text);
    // Depth, rate and container keep the type's own defaults unless the JSON names them.
    velk::ExportFormat format;
    if (json.contains("bitDepth")) {
        const auto depth = velk::exportBitDepthFrom(json["bitDepth"].get<std::string>());
        // An unknown word is refused instead of ignored, so a misspelled depth cannot pass for the
        // default.
        if (!depth) throw std::runtime_error("Unknown bit depth: " + json["bitDepth"].dump());
        format.bitDepth = *depth;
    }
    format.mono = json.value("mono", false);
    format.stereo = json.value("stereo", false);
    // A null rate counts as not given.
    if (json.contains("sampleRate") && !json["sampleRate"].is_null())
        format.sampleRate = json["sampleRate"].get<double>();
    if (json.contains("container")) {
        const auto container = velk::exportContainerFrom(json["container"].get<std::string>());
        if (!container) throw std::runtime_error("Unknown container: " + json["container"].dump());
        format.container = *container;
    }
    return format;
}

// Describes the file itself, and adds "resolved" only when a target format was given. Without
// --format the key is absent, not null.
Json sourceFormatJson(const std::string& path, const std::optional<velk::ExportFormat>& target) {
    const auto source = velk::AudioSourceFormat::read(path);
    Json json{{"path", path},
              {"container", velk::toString(source.container)},
              {"bitDepth", source.bitDepth ? Json(*source.bitDepth) : Json(nullptr)},
              {"isFloat", source.isFloat},
              {"sampleRate", source.sampleRate},
              {"channels", source.channels},
              {"isLossy", source.isLossy}};
    if (target) {
        const auto resolved = source.resolved(*target);
        json["resolved"] = Json{{"container", velk::toString(resolved.container)},
                                {"bitDepth", resolved.bitDepth},
                                {"isFloat", resolved.isFloat},
                                {"sampleRate", resolved.sampleRate},
                                {"channels", resolved.channels}};
    }
    return json;
}

// Reads all the arguments before touching a file, so --format may stand anywhere and applies to
// every file. For "a.wav --format {} b.wav", both files get the target. If the option is repeated,
// the last one holds.
int sourceFormat(const velkdev::Args& args) {
    std::vector<std::string> files;
    std::optional<velk::ExportFormat> target;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--format") {
                if (i + 1 >= args.size()) throw std::runtime_error("--format needs a value.");
                // Stepping i consumes the value, which would otherwise be taken for a file name on
                // the next turn.
                target = requestedFormat(args[++i]);
            } else {
                files.push_back(args[i]);
            }
        }
    } catch (const std::exception& e) {
        // Bad arguments end the run before any file is read, with the message as a JSON line like
        // the other output.
        velkdev::printLine(Json{{"error", e.what()}});
        return 1;
    }
    if (files.empty()) {
        velkdev::printLine(Json{{"error", "No input was given."}});
        return 1;
    }
    // Becomes 1 on the first file that fails and is not set back by later successes.
    int status = 0;
    for (const auto& file : files) {
        try {
            velkdev::printLine(sourceFormatJson(file, target));
        } catch (const velk::AudioSourceFormatError& error) {
            // The error line names the file, and the loop goes on, so one unreadable file does not
            // cost the results of the rest.
            velkdev::printLine(Json{{"path", file}, {"error", error.what()}});
            status = 1;
        }
    }
    return status;
}

}  // namespace

// Registers sourceFormat directly, since it prints its own lines and returns the exit status
// itself.
VELKDEV_COMMAND("source-format", "FILE... [--format JSON]",
                "what each audio file is (container, depth, rate, channels, lossy), and with --format what an "
                "export format resolves to for it",
                sourceFormat);
