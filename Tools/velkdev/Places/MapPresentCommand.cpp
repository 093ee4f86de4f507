/*
 * Turns a JSON file of map rows into the JSON a map display needs: cluster names, legends, colour
 * indices for each mode and, on request, an axes layout. One pass over the rows fills several
 * lists that share the row's position as index, and the later steps take those lists side by side.
 * Cluster names are worked out before the cluster legend, which takes their labels. Bad input ends
 * in an exception, so a result is returned only when the whole file could be used.
 */
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Library/Map/ClusterNamer.hpp"
#include "VelkCore/Features/Library/Map/MapColoringData.hpp"
#include "VelkCore/Features/Library/Map/MapProperty.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace {

using velkdev::Json;

// A missing key and an explicit null both leave the target as it was, so the caller's default
// stands. A value of the wrong type makes get throw instead of being skipped.
template <class T>
void read(const Json& object, const char* key, T& into) {
    if (const auto found = object.find(key); found != object.end() && !found->is_null()) into = found->get<T>();
}
// Overload resolution prefers this more specialised form for optional fields, so the JSON is read
// as a plain T and then wrapped. An optional that starts empty stays empty on null.
template <class T>
void read(const Json& object, const char* key, std::optional<T>& into) {
    if (const auto found = object.find(key); found != object.end() && !found->is_null()) into = found->get<T>();
}

// The record fields the map reads, by their names; the rest keep defaults.
velk::SampleRecord recordFrom(const Json& object, std::int64_t id) {
    // The id comes from the row, not from the record object. These values are what a field keeps
    // when the object does not name it.
    velk::SampleRecord r{.id = id, .rootID = 1, .rootPath = "/", .relPath = "", .name = "", .ext = "",
                         .duration = 0, .sampleRate = 0, .channels = 0, .size = 0, .mtime = 0,
                         .status = velk::SampleStatus::ok, .useCount = 0, .cueCount = 0};
    read(object, "rootID", r.rootID);
    read(object, "rootPath", r.rootPath);
    read(object, "relPath", r.relPath);
    read(object, "name", r.name);
    read(object, "duration", r.duration);
    read(object, "useCount", r.useCount);
    read(object, "loudnessDB", r.loudnessDB);
    read(object, "crestDB", r.crestDB);
    read(object, "centroidHz", r.centroidHz);
    read(object, "isLoop", r.isLoop);
    read(object, "bpm", r.bpm);
    read(object, "bpmManual", r.bpmManual);
    read(object, "pitchHz", r.pitchHz);
    read(object, "category", r.category);
    read(object, "categoryManual", r.categoryManual);
    read(object, "resolvedCategory", r.resolvedCategory);
    read(object, "isRegularSample", r.isRegularSample);
    read(object, "hasManualMoods", r.hasManualMoods);
    // Status is spelled as text, so it needs its own parsing: an unknown word throws, while a
    // status that is not a string is passed over and leaves ok.
    if (const auto status = object.find("status"); status != object.end() && status->is_string()) {
        const auto parsed = velk::sampleStatusFrom(status->get<std::string>());
        if (!parsed) throw std::runtime_error("Unknown status " + status->get<std::string>() + ".");
        r.status = *parsed;
    }
    std::vector<std::string> moods;
    read(object, "moodsAuto", moods);
    r.setMoodsAuto(moods);
    // Kept optional to tell a list that is absent from one that is empty: "moodsManual": []
    // reaches setMoodsManual, null or no key does not.
    std::optional<std::vector<std::string>> manual;
    read(object, "moodsManual", manual);
    if (manual) r.setMoodsManual(manual);
    return r;
}

// Throws for a name that is not a string as well as for an unknown one, so callers get a usable
// property or no result.
velk::MapProperty propertyFrom(const Json& name) {
    const auto property = velk::mapPropertyFrom(name.get<std::string>());
    if (!property) throw std::runtime_error("Unknown map property " + name.get<std::string>() + ".");
    return *property;
}

Json legendJson(const std::vector<velk::MapLegendRow>& rows) {
    Json out = Json::array();
    for (const auto& row : rows) out.push_back({{"id", row.id}, {"label", row.label}, {"count", row.count}});
    return out;
}

Json present(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("Could not open " + path + ".");
    const Json input = Json::parse(file);
    // The lists ids, clusters, records and categories get one entry per row and must stay the same
    // length. The list known is packed: with three rows of which the second has no record, records
    // holds three entries and known holds two.
    std::vector<std::int64_t> ids;
    std::vector<std::int32_t> clusters;
    std::vector<std::optional<velk::SampleRecord>> records;
    std::vector<velk::SampleRecord> known;
    std::vector<std::optional<std::string>> categories;
    for (const Json& row : input.at("rows")) {
        ids.push_back(row.at("id").get<std::int64_t>());
        clusters.push_back(row.at("cluster").get<std::int32_t>());
        const auto record = row.find("record");
        if (record == row.end() || record->is_null()) {
            // The empty entries keep later rows at their own index; skipping them would pair
            // records with the wrong clusters.
            records.push_back(std::nullopt);
            categories.push_back(std::nullopt);
            continue;
        }
        records.push_back(recordFrom(*record, ids.back()));
        known.push_back(*records.back());
        categories.push_back(records.back()->effectiveCategory());
    }
    const auto n = static_cast<std::int64_t>(ids.size());
    // Empty means that no filter was given, which differs from "visible": [], where a set exists
    // but none of its bits is on.
    std::optional<velk::BitSet> visible;
    if (const auto rows = input.find("visible"); rows != input.end() && !rows->is_null()) {
        visible = velk::BitSet(n, false);
        for (const Json& row : *rows) {
            // These are row positions, not sample ids. With three rows 0 to 2 pass and 3 throws; a
            // repeated position just sets the same bit again.
            const auto at = row.get<std::int64_t>();
            if (at < 0 || at >= n) throw std::runtime_error("A visible row is outside the rows.");
            (*visible)[at] = true;
        }
    }

    Json out;
    Json names = Json::object();
    std::map<int, std::string> globalNames;
    for (const auto& [cluster, name] : velk::ClusterNamer::names(clusters, records)) {
        // JSON object keys are strings, so cluster 3 is written under "3".
        names[std::to_string(cluster)] = {{"label", name.label}, {"detail", name.detail},
                                          {"qualifier", name.qualifier ? Json(*name.qualifier) : Json(nullptr)}};
        globalNames[cluster] = name.label;
    }
    out["names"] = names;
    out["clusterLegend"] = legendJson(velk::MapLegend::clusters(clusters, categories, visible, globalNames));

    // Built from the packed records, so ids of rows without a record are not found in it although
    // ids still lists them.
    const velk::SampleTable table(known);
    Json colors = Json::object();
    for (const velk::MapColorMode mode : velk::allMapColorModes) {
        const auto data = velk::MapColoringData::make(mode, ids, table, visible);
        if (!data) {
            // A mode without colouring data still gets its key, with null, so a reader finds every
            // mode.
            colors[std::string(velk::toString(mode))] = nullptr;
            continue;
        }
        colors[std::string(velk::toString(mode))] = {
            {"indices", data->indices},
            {"legend", legendJson(data->legend)},
            {"gradient", data->gradient ? Json{{"low", data->gradient->low}, {"high", data->gradient->high}}
                                        : Json(nullptr)},
            {"filtered", data->filtered}};
    }
    out["colors"] = colors;

    // Null stands unless the input asks for axes; once it does, a missing "x" or "y" throws.
    out["axes"] = nullptr;
    if (const auto axes = input.find("axes"); axes != input.end() && !axes->is_null()) {
        const auto layout = velk::MapAxes::layout(records, propertyFrom(axes->at("x")), propertyFrom(axes->at("y")), 10);
        Json valid = Json::array();
        // The bit set is written out as the list of row positions whose bit is on.
        for (const std::int64_t row : layout.valid.setBits()) valid.push_back(row);
        out["axes"] = {{"xy", layout.xy}, {"valid", valid}};
    }
    return out;
}

// Names, legends, colours and property axes of a map given as rows.
VELKDEV_COMMAND("map-present", "FILE",
                "cluster names, legends, colour indices of every mode and the property axes of the rows in FILE",
                [](const velkdev::Args& args) { return velkdev::forEachInput(args, present); });

}  // namespace
