// velkdev pack --library DATA_DIR --collection ID --format FORMAT_ID... [--template T] DEST:
// writes a collection as a sample pack into DEST and prints the report.
#include <nlohmann/json.hpp>

#include <algorithm>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackExporter.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySnapshotReads.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

using velkdev::Json;

// Turns one collection of the library into a pack on disk and a JSON report. The command line is
// first split into named options, format ids and the destination; the collection, its
// sub-collections and their trims are then read from the store, gathered into a plan and handed to
// the exporter. Bad arguments, an unknown format or an unknown collection throw before the
// exporter is called. What is thrown reaches the caller as an error object, because the registered
// command runs the work through single.
struct PackArguments {
    velkdev::Args named;
    std::vector<std::string> formatIDs;
    std::string destination;
};

// "--format a b" and "--format a --format b" both list formats; the last
// free word is the destination.
PackArguments packArguments(const velkdev::Args& args) {
    PackArguments out;
    std::optional<std::string> lastFree;
    // Remembers whether the last free word was also taken as a format. With "--format a b DEST"
    // the list first holds a, b and DEST, and this flag is what lets the end of the function take
    // DEST out again.
    bool lastFreeIsFormat = false;
    bool inFormats = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--format") {
            inFormats = true;
        } else if (args[i].starts_with("--")) {
            // Any other option ends the format list. In "--format a --template T DEST" the word
            // DEST is therefore never added as a format, and nothing has to be taken back.
            inFormats = false;
            out.named.push_back(args[i]);
            // The word after an option is its value, whatever it looks like, and is stepped over
            // so that it cannot be mistaken for the destination.
            if (i + 1 < args.size()) out.named.push_back(args[++i]);
        } else {
            lastFree = args[i];
            lastFreeIsFormat = inFormats;
            if (inFormats) out.formatIDs.push_back(args[i]);
        }
    }
    if (!lastFree) throw std::runtime_error("Usage: velkdev pack --library DIR --collection ID --format FORMAT_ID... DEST");
    out.destination = *lastFree;
    if (lastFreeIsFormat) out.formatIDs.pop_back();
    return out;
}

// Looks each id up in the order given, so the samples keep the order of the ids. The trims come in
// as a map read once by the caller, which saves a store read per sample.
std::vector<velk::SamplePackSample> packSamples(velk::LibraryStore& store, const std::vector<std::int64_t>& ids,
                                                const std::unordered_map<std::int64_t, velk::SampleTrim>& trims) {
    std::vector<velk::SamplePackSample> samples;
    for (const auto id : ids) {
        auto sample = store.samples().sample(id);
        // An id without a record is left out and the rest still go into the pack; pack-plan throws
        // in the same case.
        if (!sample) continue;
        const auto trim = trims.find(id);
        samples.push_back({*sample, trim == trims.end() ? std::nullopt : std::optional<velk::SampleTrim>(trim->second)});
    }
    return samples;
}

Json skipJson(const velk::SamplePackSkip& skip) {
    return Json{{"name", skip.name},
                {"reason", skip.reason},
                {"format", skip.format ? Json(skip.format->id()) : Json(nullptr)}};
}

Json pack(const velkdev::Args& args) {
    const PackArguments parsed = packArguments(args);
    const velkdev::Options options(parsed.named, {}, {"--library", "--collection", "--template"});
    velk::LibraryStore store(options.libraryFile());
    const std::int64_t id = options.integer(options.required("--collection"));
    std::vector<velk::PackFormat> formats;
    for (const auto& formatID : parsed.formatIDs) {
        const auto format = velk::PackFormat::fromID(formatID);
        if (!format) throw std::runtime_error("Not a pack format: " + formatID);
        // A format named twice is kept once, at its first place: "--format a b a" gives a, b.
        if (std::find(formats.begin(), formats.end(), *format) == formats.end()) formats.push_back(*format);
    }

    auto& collections = store.collections();
    // One list of all collections serves both the search for the wanted one and the lookup of each
    // child. The iterators and the names read through them depend on this copy or reference
    // staying unchanged until the plan is made.
    const auto all = collections.collections();
    const auto record = std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.id == id; });
    if (record == all.end()) throw std::runtime_error("No collection " + std::to_string(id) + ".");
    const auto trims = store.snapshotReads().trims();
    std::vector<velk::SamplePackSource> children;
    for (const auto childID : collections.subCollectionIDs(id)) {
        const auto child = std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.id == childID; });
        // A child id that has no record in the list is passed over, as there is no name or
        // description to give it.
        if (child == all.end()) continue;
        children.push_back({child->name, child->description, collections.collectionCover(childID),
                            packSamples(store, collections.collectionTreeMembers(childID), trims)});
    }
    // The collection's own samples and those of its children go in separately. Without --template
    // the file names follow "{name}". The destination given here must be the same one the exporter
    // gets below.
    const auto plan = velk::SamplePackPlan::make(record->name, record->description, collections.collectionCover(id),
                                                 packSamples(store, collections.collectionMembers(id), trims),
                                                 children, formats, options.value("--template").value_or("{name}"),
                                                 parsed.destination);
    const auto report = velk::SamplePackExporter::exportPack(plan, parsed.destination, {}, {});

    Json formatCounts = Json::array();
    for (const auto& entry : report.formats) formatCounts.push_back(Json{{"id", entry.format.id()}, {"count", entry.count}});
    Json skips = Json::array();
    for (const auto& skip : report.skips) skips.push_back(skipJson(skip));
    // A skip that concerns no single format carries a null format, so readers of this report have
    // to accept null there.
    return Json{{"url", report.url.string()},
                {"sampleCount", report.sampleCount},
                {"fileCount", report.fileCount},
                {"formats", formatCounts},
                {"heldBack", report.heldBack},
                {"coverIncluded", report.coverIncluded},
                {"descriptionIncluded", report.descriptionIncluded},
                {"skips", skips},
                {"emptySubCollections", report.emptySubCollections}};
}

}  // namespace

VELKDEV_COMMAND("pack", "--library DIR --collection ID --format FORMAT_ID... [--template T] DEST",
                "write a collection as a sample pack into DEST (one folder per format, covers, readme) and print "
                "its report",
                [](const velkdev::Args& args) { return velkdev::single([&] { return pack(args); }); });
