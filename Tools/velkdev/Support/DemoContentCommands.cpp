// The demo content from the command line:
//   velkdev demo-archive FOLDER OUT: {"size", "sha256", "entries"}, the two
//     build settings VELK_DEMO_ARCHIVE_SIZE and VELK_DEMO_ARCHIVE_SHA256;
//   velkdev demo-fetch --url URL --size N --sha256 HEX [--allow-local]:
//     {"folder", "files"}, the unpacked, verified sounds (the folder stays);
//   velkdev demo-copy FROM TO: {"copied", "skipped", "finished", "summary"};
//   velkdev demo-project MAP.json (relative path to sample id): the starter
//     project's groove, drums and melody.
// A failure prints {"error": "<sentence>"} and exits 1.
#include <nlohmann/json.hpp>

#include <fstream>

#include "Command.hpp"
#include "VelkCore/Features/Demo/DemoArchive.hpp"
#include "VelkCore/Features/Demo/DemoCopier.hpp"
#include "VelkCore/Features/Demo/DemoDownloader.hpp"
#include "VelkCore/Features/Demo/DemoProject.hpp"

namespace {

using velkdev::Json;

// "entries" is the number of paths the archive format expects, taken from expectedPaths(), and is
// not counted from FOLDER.
Json demoArchive(const velkdev::Args& args) {
    if (args.size() != 2) throw std::runtime_error("Usage: velkdev demo-archive FOLDER OUT");
    const auto result = velk::DemoArchive::write(args[0], args[1]);
    return Json{{"size", result.size},
                {"sha256", result.sha256},
                {"entries", velk::DemoArchive::expectedPaths().size()}};
}

// Fills a downloader from the options in any order, then fetches. An option given twice keeps its
// last value.
Json demoFetch(const velkdev::Args& args) {
    velk::DemoDownloader downloader;
    bool haveURL = false, haveSize = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Captures the loop index by reference and moves it on to the value, so the loop's own
        // increment then reaches the next option. The check runs before the index moves, which is
        // why the message still names the option: a trailing "--url" gives "--url needs a value."
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::runtime_error(args[i] + " needs a value.");
            return args[++i];
        };
        if (args[i] == "--url") {
            downloader.url = value();
            haveURL = true;
        } else if (args[i] == "--size") {
            // stoll throws on text that does not start with a number or does not fit, and that
            // exception leaves the function like the others.
            downloader.size = std::stoll(value());
            haveSize = true;
        } else if (args[i] == "--sha256") {
            downloader.sha256 = value();
        } else if (args[i] == "--allow-local") {
            downloader.allowLocal = true;
        } else {
            throw std::runtime_error("Unknown option " + args[i] + ".");
        }
    }
    // Presence is tracked in flags and not read from the values, so a size given as 0 still counts
    // as given.
    if (!haveURL || !haveSize)
        throw std::runtime_error("Usage: velkdev demo-fetch --url URL --size N --sha256 HEX [--allow-local]");
    const auto sounds = downloader.fetch({});
    // The files are counted in the folder after the fetch, so the number describes what was
    // unpacked there.
    return Json{{"folder", sounds.string()}, {"files", velk::DemoArchive::files(sounds).size()}};
}

Json demoCopy(const velkdev::Args& args) {
    if (args.size() != 2) throw std::runtime_error("Usage: velkdev demo-copy FROM TO");
    const auto report = velk::DemoCopier::copy(args[0], args[1], {});
    // The summary is optional; when there is none the key stays in the output as null.
    const auto summary = report.skippedSummary();
    return Json{{"copied", report.copied},
                {"skipped", report.skipped},
                {"finished", report.finished},
                {"summary", summary ? Json(*summary) : Json(nullptr)}};
}

// Reads the map, has the project made from it and flattens the result into JSON. A file that
// cannot be opened, malformed JSON, an id that is not a number and a map without the needed
// samples all end in an exception.
Json demoProject(const velkdev::Args& args) {
    if (args.size() != 1) throw std::runtime_error("Usage: velkdev demo-project MAP.json");
    std::ifstream in(args[0]);
    if (!in) throw std::runtime_error("Cannot read " + args[0] + ".");
    // The stream was checked above because parsing an unreadable file would only give a syntax
    // error, without the file's name.
    const auto map = Json::parse(in);
    std::map<std::string, std::int64_t> samples;
    for (const auto& [path, id] : map.items()) samples[path] = id.get<std::int64_t>();
    // The result is empty when the map lacks a sample the project needs, so it must be tested
    // before the loops below read through it.
    const auto project = velk::DemoProject::make(samples);
    if (!project) throw std::runtime_error("The demo project needs the five demo drums, the keys and the bass in the map.");
    Json drums = Json::array();
    for (const auto& track : project->drums.tracks) {
        Json hits = Json::array();
        // Each hit is written as true or false in track order, so the position in the array is the
        // step.
        for (const bool hit : track.hits()) hits.push_back(hit);
        drums.push_back(Json{{"label", track.label}, {"sampleID", track.sampleID}, {"hits", hits}});
    }
    Json melody = Json::array();
    for (const auto& track : project->melody.tracks) {
        Json notes = Json::array();
        for (const auto& note : track.notes)
            notes.push_back(
                Json{{"pitch", note.pitch}, {"start", note.start}, {"length", note.length}, {"velocity", note.velocity}});
        melody.push_back(Json{{"label", track.label}, {"rootNote", track.rootNote}, {"notes", notes}});
    }
    // The tempo comes from the groove and the swing from the drum pattern, two separate parts of
    // the project.
    return Json{{"groove", project->groove.id},
                {"bpm", project->groove.bpm},
                {"swing", project->drums.swing},
                {"drums", drums},
                {"melody", melody}};
}

}  // namespace

// These four registrations share one shape: the function either returns its JSON or throws, and
// velkdev::single gets it as a callable. A new command here can therefore report failure by
// throwing, with no printing of its own.
VELKDEV_COMMAND("demo-archive", "FOLDER OUT",
                "write the demo archive of a folder of demo sounds; prints the size and SHA-256 the build settings "
                "VELK_DEMO_ARCHIVE_SIZE and VELK_DEMO_ARCHIVE_SHA256 take",
                [](const velkdev::Args& args) { return velkdev::single([&] { return demoArchive(args); }); });
VELKDEV_COMMAND("demo-fetch", "--url URL --size N --sha256 HEX [--allow-local]",
                "download, check and unpack a demo archive; prints the folder of verified sounds",
                [](const velkdev::Args& args) { return velkdev::single([&] { return demoFetch(args); }); });
VELKDEV_COMMAND("demo-copy", "FROM TO", "copy demo sounds into a folder without replacing anything there",
                [](const velkdev::Args& args) { return velkdev::single([&] { return demoCopy(args); }); });
VELKDEV_COMMAND("demo-project", "MAP.json",
                "the demo starter project for a map of demo file paths to sample ids",
                [](const velkdev::Args& args) { return velkdev::single([&] { return demoProject(args); }); });
