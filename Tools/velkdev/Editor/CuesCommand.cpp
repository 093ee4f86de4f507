/*
 * Reads cues from files, writes cues into a WAV file, or pushes a library's waiting cue changes
 * out to its files. The first argument picks the action and the rest go to it. Reading and writing
 * share one JSON form for cues, while syncing collects an outcome from a callback for each change
 * it is told of.
 */
#include <mutex>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Music/Cues/CueFileReader.hpp"
#include "VelkCore/Features/Music/Cues/CueFileSync.hpp"
#include "VelkCore/Features/Music/Cues/WavCueWriter.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

velkdev::Json cueList(const std::vector<velk::FileCue>& cues) {
    velkdev::Json list = velkdev::Json::array();
    for (const auto& cue : cues) list.push_back(velkdev::Json{{"frame", cue.frame}, {"label", cue.label}});
    return list;
}

// "FRAME:LABEL"; the label may hold further colons.
velk::FileCue parseCue(const velkdev::Options& options, const std::string& text) {
    // Without a colon the whole text is the frame: "4410" gives frame 4410 with an empty label,
    // "4410:Drop:2" the label "Drop:2".
    const auto colon = text.find(':');
    return {options.integer(text.substr(0, colon)), colon == std::string::npos ? std::string() : text.substr(colon + 1)};
}

int write(const velkdev::Args& args) {
    return velkdev::single([&] {
        if (args.empty()) throw std::runtime_error("Give the WAV file to write.");
        const std::string file = args.front();
        const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {"--backup"}, {"--cue"});
        std::vector<velk::FileCue> cues;
        // Every cue is parsed before the file is touched, so a bad frame number stops the command
        // with the file unchanged.
        for (const auto& text : options.values("--cue")) cues.push_back(parseCue(options, text));
        const auto backup = velk::WavCueWriter::write(cues, file, options.has("--backup"));
        // The cues are read back from the file, so the output shows what was stored and not what
        // was asked for.
        return velkdev::Json{{"backup", backup ? velkdev::Json(backup->string()) : velkdev::Json(nullptr)},
                             {"cues", cueList(velk::CueFileReader::read(file))}};
    });
}

const char* outcomeName(velk::CueFileSync::Outcome::Kind kind) {
    switch (kind) {
        case velk::CueFileSync::Outcome::Kind::written: return "written";
        case velk::CueFileSync::Outcome::Kind::appOnly: return "appOnly";
        case velk::CueFileSync::Outcome::Kind::failed: return "failed";
    }
    return "";
}

int sync(const velkdev::Args& args) {
    return velkdev::single([&] {
        const velkdev::Options options(args, {}, {"--library"});
        velk::LibraryStore store(options.libraryFile());
        // Declared ahead of the sync object, as is the list, because its callback refers to both
        // and they must outlive it. The lock keeps callbacks on different threads from adding to
        // the list at once.
        std::mutex lock;
        velkdev::Json outcomes = velkdev::Json::array();
        {
            velk::CueFileSync sync(store, 0.8, [&](const velk::CueFileSync::Outcome& outcome) {
                std::lock_guard guard(lock);
                outcomes.push_back(velkdev::Json{
                    {"sampleID", outcome.sampleID},
                    {"outcome", outcomeName(outcome.kind)},
                    {"message", outcome.kind == velk::CueFileSync::Outcome::Kind::failed ? velkdev::Json(outcome.message)
                                                                                         : velkdev::Json(nullptr)}});
            });
            sync.syncPending();
            // Flushing, and then leaving the block, comes before the list is read for the output.
            // Read earlier, it could lack outcomes.
            sync.flush();
        }
        return velkdev::Json{{"outcomes", outcomes}};
    });
}

VELKDEV_COMMAND("cues", "read FILE... | write FILE [--cue FRAME:LABEL]... [--backup] | sync --library DIR",
                "read a file's cues, write cues into a WAV file, or write the library's waiting cue changes into files",
                [](const velkdev::Args& args) {
                    const std::string action = args.empty() ? std::string() : args.front();
                    // The empty case is split off because begin() + 1 would pass the end of an
                    // empty list.
                    const velkdev::Args rest = args.empty() ? velkdev::Args{} : velkdev::Args(args.begin() + 1, args.end());
                    if (action == "read") {
                        return velkdev::forEachInput(rest, [](const std::string& path) {
                            return velkdev::Json{{"cues", cueList(velk::CueFileReader::read(path))}};
                        });
                    }
                    if (action == "write") return write(rest);
                    if (action == "sync") return sync(rest);
                    // The return type is spelled out because a body that only throws would be
                    // deduced as void.
                    return velkdev::single([]() -> velkdev::Json {
                        throw std::runtime_error("Give read, write or sync.");
                    });
                });

}  // namespace
