// velkdev map --library DATA_DIR [--model V] [--clusters K] [--force]: brings
// a library's sound map up to date as the application does (seed 42).
// velkdev map --vectors FILE: the full map computation in memory on
// {"dim": D, "vectors": [[...], ...]}, the vectors taking ids 1 ... n.
#include <nlohmann/json.hpp>

#include <fstream>
#include <span>
#include <stdexcept>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibrarySoundMap.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

// Both ways of making a map use this seed, so the random part of the computation starts alike on
// each run.
constexpr std::uint64_t mapSeed = 42;

// Expects arrays that run in parallel: one cluster number per id and two coordinates per id.
// Nothing here checks the lengths.
velkdev::Json mapJson(std::int64_t dim, std::int64_t k, const std::vector<std::int64_t>& ids,
                      const std::vector<std::int32_t>& clusters, const std::vector<float>& xy) {
    // Cluster numbers start at 0, so the count is the highest number plus one: {0, 2, 2} gives 3
    // clusters with sizes {1, 0, 2}, and the unused number 1 keeps its place. Without clusters the
    // count is 0, which avoids reading the maximum of an empty range.
    const std::int64_t clusterCount =
        clusters.empty() ? 0 : *std::max_element(clusters.begin(), clusters.end()) + std::int64_t{1};
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(clusterCount), 0);
    for (const auto c : clusters) ++sizes[static_cast<std::size_t>(c)];
    velkdev::Json points = velkdev::Json::array();
    // Coordinates are interleaved, so point 3 has its x at index 6 and its y at index 7.
    for (std::size_t i = 0; i < ids.size(); ++i)
        points.push_back(velkdev::Json{{"id", ids[i]}, {"cluster", clusters[i]}, {"x", xy[2 * i]}, {"y", xy[2 * i + 1]}});
    return velkdev::Json{{"samples", ids.size()}, {"dim", dim},           {"k", k},
                         {"clusterCount", clusterCount}, {"clusterSizes", sizes}, {"points", std::move(points)}};
}

// Refreshes the stored map and reports the result. The progress texts go into `status`, which the
// caller prints even when there is no map.
velkdev::Json fromLibrary(const velkdev::Options& options, velkdev::Json& status) {
    velk::LibraryStore store(options.libraryFile());
    const std::string model = options.value("--model").value_or(velk::HandcraftedEmbedder().version());
    // Stays empty without --clusters, which leaves the number of clusters to the analyzer.
    std::optional<std::int64_t> clusters;
    if (const auto text = options.value("--clusters")) clusters = options.integer(*text);
    velk::LibraryAnalyzer analyzer(store, mapSeed);
    const auto snapshot = analyzer.refresh(model, options.has("--force"), clusters,
                                           [&](const std::string& text) { status.push_back(text); });
    if (!snapshot) return nullptr;
    const auto projection = store.soundMap().loadProjection();
    // The dimension comes from the stored projection when there is one, otherwise from the model's
    // embeddings, and is 0 when neither knows it. The k reported next to it is the dimension of
    // the vectors in the snapshot's index.
    const std::int64_t dim = projection ? projection->model.dim : store.embeddings().embeddedDimension(model).value_or(0);
    return mapJson(dim, snapshot->index.dim(), snapshot->index.ids(), snapshot->clusters, snapshot->xy);
}

velkdev::Json fromVectors(const velkdev::Options& options, velkdev::Json& status) {
    std::ifstream file(options.required("--vectors"));
    if (!file) throw std::runtime_error("Cannot read " + options.required("--vectors"));
    // Malformed JSON throws here, and a missing "dim" or "vectors" throws at its lookup, so
    // neither yields a partial map.
    const auto input = nlohmann::json::parse(file);
    const std::int64_t dim = input.at("dim").get<std::int64_t>();
    if (dim < 1) throw std::runtime_error("\"dim\" must be at least 1.");
    std::vector<float> flat;
    std::vector<std::int64_t> ids;
    for (const auto& vector : input.at("vectors")) {
        // Checked for each vector before its values are added, so `flat` ends up with exactly n
        // times dim numbers and the rows can be found by position.
        if (static_cast<std::int64_t>(vector.size()) != dim)
            throw std::runtime_error("Every vector must hold " + std::to_string(dim) + " values.");
        for (const auto& value : vector) flat.push_back(value.get<float>());
        // The size is read before the id is added, so the first vector gets 1, the second 2.
        ids.push_back(static_cast<std::int64_t>(ids.size()) + 1);
    }
    const auto n = static_cast<std::int64_t>(ids.size());
    // With fewer than two vectors there is nothing to lay out, so the map is null and no progress
    // is reported.
    if (n < 2) return nullptr;
    std::optional<std::int64_t> clusters;
    if (const auto text = options.value("--clusters")) clusters = options.integer(*text);
    const auto report = [&](const std::string& text) { status.push_back(text); };
    report("Laying out the map");
    // The computation asks for its vectors through a callback that hands over pages. Here all n
    // vectors are in memory, so each request is answered with a single page holding everything.
    const auto map = velk::LibraryAnalyzer::computeMap(
        dim, [&](const velk::LibraryAnalyzer::PageBody& body) { body(ids, flat, n); },
        clusters.value_or(velk::LibraryAnalyzer::defaultClusterCount(n)), mapSeed, report);
    return mapJson(dim, map.model.k, map.ids, map.groups.assignments, map.xy);
}

int mapCommand(const velkdev::Args& args) {
    return velkdev::single([&] {
        const velkdev::Options options(args, {"--force"}, {"--library", "--model", "--clusters", "--vectors"});
        // The two are equal when both or neither are given, so one test refuses both mistakes.
        if (options.has("--library") == options.has("--vectors"))
            throw std::runtime_error("Give either --library DATA_DIR or --vectors FILE.");
        velkdev::Json status = velkdev::Json::array();
        // Computed in a statement of its own, so `status` is complete before it is moved into the
        // result on the next line.
        velkdev::Json map = options.has("--library") ? fromLibrary(options, status) : fromVectors(options, status);
        return velkdev::Json{{"status", std::move(status)}, {"map", std::move(map)}};
    });
}

VELKDEV_COMMAND("map", "--library DATA_DIR [--model V] [--clusters K] [--force] | --vectors FILE",
                "the sound map of a library (brought up to date) or of vectors in a JSON file", mapCommand);

}  // namespace
