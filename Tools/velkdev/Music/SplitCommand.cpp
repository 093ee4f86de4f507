// velkdev split FILE [--threshold DB] [--export DIR]: where a split would cut
// FILE, and optionally the pieces written and read back.
#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Recording/Split/SilenceSplitter.hpp"
#include "VelkCore/Features/Recording/Split/SplitAnalysis.hpp"
#include "VelkCore/Features/Recording/Split/SplitExporter.hpp"

namespace {

velkdev::Json split(const velkdev::Args& args) {
    // The file has to come first. A leading "--" means the options came before it or that it was
    // left out, and both give the same error.
    if (args.empty() || args[0].starts_with("--")) throw std::runtime_error("A file is required.");
    const std::filesystem::path file = args[0];
    // Everything after the file is parsed as options. The empty list says there are no bare flags;
    // both options take a value.
    const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {}, {"--threshold", "--export"});

    const auto envelope = velk::AudioDecoder::loudnessEnvelope(file, velk::SilenceSplitter::envelopeHop);
    // As the first recording of a split with nothing remembered.
    velk::SplitAnalysis analysis;
    // The generation goes back in with accept, tying the envelope to this start of the analysis.
    const auto generation = analysis.start({{file, file.filename().string(), 0}});
    if (const auto threshold = options.value("--threshold")) {
        const auto level = velk::NumberText::parseDouble(*threshold);
        // A threshold that does not parse stops the command, so a typing mistake cannot pass for a
        // result at the default level.
        if (!level) throw std::runtime_error("Not a number: " + *threshold);
        analysis.setSilenceLevel(float(*level));
    }
    // Comes after the threshold, so a given level is already set when the envelope arrives. Only
    // one recording was started, so the front entry is the one it belongs to.
    analysis.accept(envelope, analysis.entries().front().id, generation);

    auto pieces = velkdev::Json::array();
    for (const auto& span : analysis.entries().front().spans) pieces.push_back({{"start", span.start}, {"end", span.end}});
    // The settings are read after accept, so the printed level and minimum silence are those the
    // analysis ended up with.
    velkdev::Json result{{"duration", envelope.duration},
                         {"hop", envelope.hop},
                         {"silenceLevelDB", analysis.settings().silenceLevelDB()},
                         {"minimumSilence", analysis.settings().minimumSilence()},
                         {"pieces", pieces}};
    if (const auto folder = options.value("--export")) {
        auto written = velkdev::Json::array();
        // The file's name without its extension is handed over for naming: "take.wav" gives
        // "take".
        for (const auto& path : velk::SplitExporter::exportRecordings(analysis.recordings(), file.stem().string(), *folder)) {
            auto back = velk::AudioFile::open(path);
            // Unreadable settings fall back to default ones instead of ending the command. An
            // unstated bit depth prints as null, and an unstated sample type as not float.
            const auto settings = velk::AudioFileSettings::read(path).value_or(velk::AudioFileSettings{});
            written.push_back({{"path", path.string()},
                               {"frames", back->length()},
                               {"sampleRate", back->sampleRate()},
                               {"channels", back->channels()},
                               {"bitDepth", settings.linearPCMBitDepth ? velkdev::Json(*settings.linearPCMBitDepth)
                                                                       : velkdev::Json(nullptr)},
                               {"float", settings.linearPCMIsFloat.value_or(false)}});
        }
        // Present only with --export, so a script can tell an export that wrote nothing from a run
        // that was not asked to export.
        result["written"] = written;
    }
    return result;
}

VELKDEV_COMMAND("split", "FILE [--threshold DB] [--export DIR]",
                "the pieces a split would cut FILE into (measured at 0.005 s, level decided as for a split's first "
                "recording): duration, hop, silenceLevelDB, minimumSilence, pieces; --export also writes them and "
                "adds written (path, frames, sampleRate, channels, bitDepth, float, read back)",
                [](const velkdev::Args& args) { return velkdev::single([&] { return split(args); }); });

}  // namespace
