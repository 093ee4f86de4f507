// velkdev join DIR FILE... [options]: joins the files into cued WAV files in
// DIR as the application does, optionally recording them in a library.
#include <nlohmann/json.hpp>

#include <map>
#include <sstream>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Join/JoinExporter.hpp"
#include "VelkCore/Features/Music/Join/JoinedCueWriter.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoins.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace {

namespace fs = std::filesystem;

double number(const std::string& text) {
    if (auto parsed = velk::NumberText::parseDouble(text)) return *parsed;
    throw std::runtime_error("Not a number: " + text);
}

// "I:REST" → (I, REST) with I a source index.
std::pair<std::size_t, std::string> indexed(const std::string& text, std::size_t sources) {
    // Only the first colon splits, so the rest may hold more of them, as a trim or JSON does:
    // "1:0.5:2" gives source 1 and "0.5:2". A negative index is refused before the cast to an
    // unsigned type, where it would turn into a huge number.
    const auto colon = text.find(':');
    const auto index = colon == std::string::npos ? std::nullopt : velk::NumberText::parseInt(text.substr(0, colon));
    if (!index || *index < 0 || std::size_t(*index) >= sources) throw std::runtime_error("No source at " + text);
    return {std::size_t(*index), text.substr(colon + 1)};
}

// Frames divided by the sample rate: 66150 frames at 44100 Hz are 1.5 seconds.
double fileSeconds(const fs::path& file) {
    auto audio = velk::AudioFile::open(file);
    return double(audio->length()) / audio->sampleRate();
}

// Each file's library sample, when a library holds it.
void findSamples(velk::LibraryStore& store, std::vector<velk::JoinSource>& sources) {
    // Paths are compared as text after the same normalising on both sides, so "a/../b.wav" matches
    // "b.wav" but symbolic links are not followed. If two records share a path, the later one
    // wins. A source without a match keeps its sampleID as it was.
    std::map<std::string, std::int64_t> ids;
    for (const auto& record : store.sampleQuery().loadSamples()) ids[velk::filesystemPath(record.url().lexically_normal())] = record.id;
    for (auto& source : sources) {
        const auto found = ids.find(velk::filesystemPath(fs::absolute(source.url).lexically_normal()));
        if (found != ids.end()) source.sampleID = found->second;
    }
}

// The arguments before the first one starting with "--" are the folder and then the files, so
// files have to come ahead of the options. Source indexes in --trim and --edit count from 0 in
// that file order.
velkdev::Json join(const velkdev::Args& args) {
    std::size_t positional = 0;
    while (positional < args.size() && !args[positional].starts_with("--")) ++positional;
    if (positional < 2) throw std::runtime_error("A folder and at least one file are required.");
    const velkdev::Options options(velkdev::Args(args.begin() + std::ptrdiff_t(positional), args.end()),
                                   {"--mono", "--match-levels"},
                                   {"--name", "--max-seconds", "--silence", "--max-cues", "--trim", "--edit",
                                    "--library"});
    const fs::path folder = fs::absolute(args[0]);
    std::vector<velk::JoinSource> sources;
    for (std::size_t i = 1; i < positional; ++i) sources.emplace_back(fs::absolute(args[i]));

    std::vector<std::optional<velk::SampleTrim>> trims(sources.size());
    for (const auto& text : options.values("--trim")) {
        const auto [index, rest] = indexed(text, sources.size());
        std::vector<double> values;
        std::stringstream parts(rest);
        for (std::string part; std::getline(parts, part, ':');) values.push_back(number(part));
        if (values.size() < 2 || values.size() > 3) throw std::runtime_error("A trim is I:START:END[:FADE]: " + text);
        // A second --trim for the same source replaces the first. Without a third value the fade
        // is 0.
        trims[index] = velk::SampleTrim(values[0], values[1], values.size() > 2 ? values[2] : 0);
    }
    // Edits are applied after all trims, whatever their order on the command line, because an edit
    // is stored inside a trim. With "--trim 0:1:3" the edit keeps the range 1 to 3; with no trim
    // it gets the whole file, whose length is read for that purpose.
    for (const auto& text : options.values("--edit")) {
        const auto [index, json] = indexed(text, sources.size());
        auto trim = trims[index].value_or(velk::SampleTrim(0, fileSeconds(sources[index].url), 0));
        trims[index] = velk::SampleTrim(trim.start, trim.end, trim.fadeOut, velk::SampleEdit::fromJson(json));
    }
    for (std::size_t i = 0; i < sources.size(); ++i) sources[i].trim = trims[i];

    const auto text = [&](const char* name, const char* fallback) { return options.value(name).value_or(fallback); };
    const velk::JoinSettings settings{number(text("--max-seconds", "300")), number(text("--silence", "0")),
                                      options.integer(text("--max-cues", "65536")), options.has("--mono")};
    // The library is opened and searched before the export, so an error there ends the command
    // before any joined file is written. The sample ids found here travel in sources to the
    // recording step below.
    std::unique_ptr<velk::LibraryStore> store;
    if (const auto library = options.value("--library")) {
        store = std::make_unique<velk::LibraryStore>(velkdev::Options::existingLibraryFile(*library));
        findSamples(*store, sources);
    }

    // The temporary string behind c_str() lives until the end of this statement, and text()
    // returns its own copy.
    const auto outputs = velk::JoinExporter::exportWithRegions(
        sources, settings, text("--name", std::string(velk::JoinNaming::defaultName).c_str()), folder,
        options.has("--match-levels"));
    // Stays false both when no library was given and when saving the links failed.
    bool recorded = false;
    if (store) {
        // As in the application: the files stand even when their links could not be saved.
        try {
            store->joins().recordJoinedOutputs(outputs, sources);
            recorded = true;
        } catch (const std::exception& error) {
            // Reported as "recorded": false.
            velk::Log::goingPast(velk::Log::storage(), "The joined file's links could not be saved", error);
        }
    }

    auto files = velkdev::Json::array();
    for (const auto& output : outputs) {
        auto regions = velkdev::Json::array();
        // Each region becomes a plain array of four numbers, so their order is part of the output
        // format.
        for (const auto& r : output.regions)
            regions.push_back({r.sourceIndex, r.sourceStartFrame, r.startFrame, r.endFrame});
        // Read from the finished file, so regionLengths reports what was really written, to hold
        // against the regions above. If the chunks cannot be read, empty metadata is used and the
        // command carries on.
        const auto chunks = velk::WavChunks::readMetadataOnly(output.url).value_or(velk::WavMetadata{});
        files.push_back({{"path", output.url.string()},
                         {"frames", velk::AudioFile::open(output.url)->length()},
                         {"regions", regions},
                         {"regionLengths", velk::JoinedCueWriter::regionLengths(chunks.data, chunks.chunks)}});
    }
    return velkdev::Json{{"outputs", files}, {"recorded", recorded}};
}

VELKDEV_COMMAND("join",
                "DIR FILE... [--name N] [--max-seconds S] [--silence S] [--max-cues N] [--mono] [--match-levels] "
                "[--trim I:START:END[:FADE]] [--edit I:JSON] [--library DATA_DIR]",
                "join the files into cued 16-bit 44.1 kHz WAV files in DIR (recorded in the library when given): "
                "outputs (path, frames, regions as [sourceIndex, sourceStartFrame, startFrame, endFrame], "
                "regionLengths read back), recorded",
                [](const velkdev::Args& args) { return velkdev::single([&] { return join(args); }); });

}  // namespace
