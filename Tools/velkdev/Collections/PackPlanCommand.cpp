// velkdev pack-plan --library DATA_DIR PLAN.json DEST: where a sample pack
// would put each sample, without writing anything. PLAN.json: {"name",
// "description", "ids": [own sample ids], "subCollections": [{"name",
// "description", "ids"}], "formats": [format ids], "template"}.
#include <nlohmann/json.hpp>

#include <fstream>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackPlan.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

using velkdev::Json;

// Works out a pack's layout from a JSON request instead of a stored collection. The request's
// sample ids are looked up in the library, its sub-collections and formats are turned into the
// same types that pack uses, and the finished plan is printed as JSON. No exporter is involved. A
// request that names an unknown sample or format fails as a whole, so a printed plan covers every
// id that was asked for.
std::vector<velk::SamplePackSample> planSamples(velk::LibraryStore& store, const Json& ids) {
    std::vector<velk::SamplePackSample> samples;
    for (const auto& id : ids) {
        const auto sample = store.samples().sample(id.get<std::int64_t>());
        if (!sample) throw std::runtime_error("No sample " + id.dump() + ".");
        // Only the record is filled in; trims are not read here, unlike in pack.
        samples.push_back({*sample});
    }
    return samples;
}

// A key that is absent and one set to null both mean no text, while an empty string stays a
// present text. The contains test has to come first, because indexing a const Json with a missing
// key is undefined.
std::optional<std::string> optionalText(const Json& json, const char* key) {
    if (!json.contains(key) || json[key].is_null()) return std::nullopt;
    return json[key].get<std::string>();
}

Json packPlan(const velkdev::Args& args) {
    velkdev::Args named;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].starts_with("--")) {
            named.push_back(args[i]);
            // The option's value is consumed here, so "--library DIR PLAN.json DEST" leaves
            // exactly two positional words.
            if (i + 1 < args.size()) named.push_back(args[++i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) throw std::runtime_error("Usage: velkdev pack-plan --library DIR PLAN.json DEST");
    const velkdev::Options options(named, {}, {"--library"});
    velk::LibraryStore store(options.libraryFile());
    std::ifstream in(positional[0]);
    if (!in) throw std::runtime_error("Cannot read " + positional[0] + ".");
    const Json request = Json::parse(in);

    std::vector<velk::SamplePackSource> children;
    // A missing "subCollections" or "ids" counts as an empty list, but each child must have a
    // name, since at() throws without one. The request has no field for covers, so the cover stays
    // empty for the children and for the pack itself.
    for (const auto& child : request.value("subCollections", Json::array()))
        children.push_back({child.at("name").get<std::string>(), optionalText(child, "description"), std::nullopt,
                            planSamples(store, child.value("ids", Json::array()))});
    std::vector<velk::PackFormat> formats;
    for (const auto& id : request.value("formats", Json::array())) {
        const auto format = velk::PackFormat::fromID(id.get<std::string>());
        if (!format) throw std::runtime_error("Not a pack format: " + id.dump());
        // Repeated ids are passed on as often as they are listed; pack drops them before this
        // point.
        formats.push_back(*format);
    }
    const auto plan =
        velk::SamplePackPlan::make(request.at("name").get<std::string>(), optionalText(request, "description"),
                                   std::nullopt, planSamples(store, request.value("ids", Json::array())), children,
                                   formats, request.value("template", std::string("{name}")), positional[1]);

    Json formatsJson = Json::array();
    // The formats are read back from the plan and not from the request, so the output shows what
    // the plan holds.
    for (const auto& format : plan.formats)
        formatsJson.push_back(
            Json{{"id", format.id()}, {"folderName", format.folderName()}, {"summaryName", format.summaryName()}});
    Json items = Json::array();
    for (const auto& item : plan.items)
        items.push_back(Json{{"id", item.id()},
                             {"subCollection", item.subCollection ? Json(*item.subCollection) : Json(nullptr)},
                             {"fileNameStem", item.fileNameStem}});
    Json subs = Json::array();
    for (const auto& sub : plan.subCollections)
        subs.push_back(Json{{"name", sub.name}, {"folderName", sub.folderName}, {"sampleCount", sub.sampleCount}});
    return Json{{"rootFolderName", plan.rootFolderName},
                {"formats", formatsJson},
                {"items", items},
                {"subCollections", subs},
                {"emptySubCollections", plan.emptySubCollections()}};
}

}  // namespace

VELKDEV_COMMAND("pack-plan", "--library DIR PLAN.json DEST",
                "plan a sample pack from the library's samples: root folder, formats, every file's stem and "
                "sub-collection folder (writes nothing)",
                [](const velkdev::Args& args) { return velkdev::single([&] { return packPlan(args); }); });
