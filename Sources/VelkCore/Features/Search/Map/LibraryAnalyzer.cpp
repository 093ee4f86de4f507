/*
 * Turns a library's stored embeddings into a two-dimensional map with groups and keeps it current.
 * A refresh either runs the full chain (fit a PCA model, project the rows, group them, lay them
 * out) or sends just the samples without coordinates through the stored projection. Both ways
 * write to the store and then read a snapshot back, so callers see what was saved. Regrouping
 * starts from such a snapshot and leaves projection and positions alone. Ids, projected rows,
 * groups and xy pairs are parallel arrays, so a step that reorders one must reorder them all.
 */
#include "VelkCore/Features/Search/Map/LibraryAnalyzer.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Search/Map/KMeans.hpp"
#include "VelkCore/Features/Search/Map/MapLayout.hpp"
#include "VelkCore/Features/Search/Map/MatrixProducts.hpp"
#include "VelkCore/Features/Search/Map/PCAModel.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySoundMap.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "csimd_map.h"

namespace velk {

namespace {

constexpr std::int64_t embeddingPage = 4096;
constexpr std::int64_t maxComponents = 128;
constexpr std::int64_t clusterIterations = 30;
constexpr std::int64_t layoutNeighbors = 15;
// With fewer samples than this already placed, refresh() recomputes the map instead of adding to
// it.
constexpr std::int64_t minimumPlaced = 50;
// A blob of another width would shift every later row of a page.
constexpr const char* unevenWidths = "The stored embeddings of this model differ in width.";

void report(const LibraryAnalyzer::Status& status, const std::string& text) {
    if (status) status(text);
}

}  // namespace

// Groups are numbered from 0, so the count is the highest label plus one: labels 0, 2, 2 give 3,
// even though group 1 is empty. The empty case returns early because there is no maximum to
// dereference.
std::int64_t AnalysisSnapshot::clusterCount() const {
    if (clusters.empty()) return 0;
    return static_cast<std::int64_t>(*std::max_element(clusters.begin(), clusters.end())) + 1;
}

// Grows with the square root of the library and is held between 4 and 20. For 10,000 samples, 100
// / 12 rounds to 8; for 1,000, 31.6 / 12 rounds to 3 and is raised to 4. A negative n counts as 0,
// which keeps the root defined.
std::int64_t LibraryAnalyzer::defaultClusterCount(std::int64_t n) {
    const auto rounded = std::llround(std::sqrt(static_cast<double>(std::max<std::int64_t>(n, 0))) / 12.0);
    return std::clamp<std::int64_t>(rounded, 4, 20);
}

std::optional<AnalysisSnapshot> LibraryAnalyzer::refresh(std::string_view modelVersion, bool force,
                                                         std::optional<std::int64_t> clusterCount,
                                                         const Status& status) {
    const std::int64_t count = store_.embeddings().embeddedCount(modelVersion);
    // PCAModel::fit throws below two samples, so such a library has no map rather than an error.
    if (count < 2) return std::nullopt;
    const std::vector<std::int64_t> missing = store_.soundMap().sampleIDsMissingCoords(modelVersion);
    const auto stored = store_.soundMap().loadProjection();
    const auto missingCount = static_cast<std::int64_t>(missing.size());

    // A stored projection whose sizes disagree (a damaged or restored
    // library) would make projecting read past its arrays: recompute instead.
    const bool extend = !force && stored && stored->modelVersion == modelVersion && stored->model.isConsistent() &&
                        store_.embeddings().embeddedDimension(modelVersion) == std::optional<std::int64_t>(stored->model.dim) &&
                        count - missingCount >= minimumPlaced &&
                        !(static_cast<double>(missingCount) > static_cast<double>(count) * fullRefreshFraction);
    if (extend) {
        // With nothing missing, the refresh only reads the stored map back.
        if (!missing.empty()) {
            report(status, "Adding " + Plural::count(missingCount, "%lld new sample", "%lld new samples") +
                               " to the map");
            placeNew(missing, stored->model, modelVersion);
        }
        return loadSnapshot(modelVersion);
    }
    // A requested cluster count takes effect only on this path; extending keeps the stored groups.
    computeAll(modelVersion, clusterCount.value_or(defaultClusterCount(count)), status);
    return loadSnapshot(modelVersion);
}

LibraryAnalyzer::ComputedMap LibraryAnalyzer::computeMap(std::int64_t dim, const PageSource& pages,
                                                         std::int64_t clusterCount, std::uint64_t seed,
                                                         const Status& status) {
    ComputedMap map;
    // The page source is walked three times in all: twice inside fit, for the mean and then the
    // covariance, and once more below to project. It must therefore be repeatable and deliver the
    // same rows each time.
    map.model = PCAModel::fit(dim, maxComponents, [&](const PCAModel::ChunkBody& body) {
        pages([&](std::span<const std::int64_t>, std::span<const float> flat, std::int64_t rows) {
            if (static_cast<std::int64_t>(flat.size()) != rows * dim) throw DBError::sql(unevenWidths);
            body(flat.data(), rows);
        });
    });
    pages([&](std::span<const std::int64_t> page, std::span<const float> flat, std::int64_t rows) {
        if (static_cast<std::int64_t>(flat.size()) != rows * dim) throw DBError::sql(unevenWidths);
        // Ids and projected rows are appended from the same page, so row i of projected belongs to
        // ids[i]. Only the k-wide projections pile up in memory; the full-width embeddings are
        // held a page at a time.
        map.ids.insert(map.ids.end(), page.begin(), page.end());
        const auto rowsProjected = map.model.project(flat.data(), rows);
        map.projected.insert(map.projected.end(), rowsProjected.begin(), rowsProjected.end());
    });
    const auto n = static_cast<std::int64_t>(map.ids.size());

    report(status, "Grouping " + Plural::count(n, "%lld sample", "%lld samples"));
    // The rows grouped here were scaled to unit length by project(), apart from those with almost
    // no length. The same seed drives grouping and layout.
    map.groups = KMeans::run(map.projected, n, map.model.k, clusterCount, clusterIterations, seed);

    report(status, "Laying out the map");
    map.xy = MapLayout::layout(map.projected.data(), n, map.model.k, layoutNeighbors, std::nullopt, seed);
    return map;
}

void LibraryAnalyzer::computeAll(std::string_view modelVersion, std::int64_t clusterCount, const Status& status) {
    report(status, "Laying out the map");
    const auto dim = store_.embeddings().embeddedDimension(modelVersion);
    if (!dim) throw DBError::sql("No analyzed samples were found for the map.");
    // The whole map is computed before anything stored is touched, so an exception in here leaves
    // the saved coordinates as they were.
    const ComputedMap map = computeMap(
        *dim,
        [&](const PageBody& body) { store_.embeddings().forEachEmbeddingChunk(modelVersion, embeddingPage, false, body); },
        clusterCount, seed_, status);
    const auto n = static_cast<std::int64_t>(map.ids.size());

    report(status, "Saving");
    store_.soundMap().clearCoords();
    const auto width = static_cast<std::size_t>(map.model.k);
    // Rows are copied out and saved in batches, which bounds the extra memory; the last batch may
    // be shorter. With a width of 128, sample 2 takes projected values 256 up to but not including
    // 384, and its position is xy[4] and xy[5].
    for (std::int64_t begin = 0; begin < n; begin += coordBatch) {
        const std::int64_t end = std::min(n, begin + coordBatch);
        std::vector<LibrarySoundMap::CoordRow> rows;
        rows.reserve(static_cast<std::size_t>(end - begin));
        for (std::int64_t i = begin; i < end; ++i) {
            const auto at = static_cast<std::size_t>(i);
            rows.push_back(LibrarySoundMap::CoordRow{
                map.ids[at], std::vector<float>(map.projected.begin() + static_cast<std::ptrdiff_t>(at * width),
                                                map.projected.begin() + static_cast<std::ptrdiff_t>((at + 1) * width)),
                map.groups.assignments[at], map.xy[2 * at], map.xy[2 * at + 1]});
        }
        store_.soundMap().saveCoords(rows);
    }
    store_.soundMap().saveCentroids(map.groups.centroids, map.groups.k, map.model.k);
    store_.soundMap().saveProjection(map.model, modelVersion, n);
}

// Gives new samples a place without moving the old ones: they go through the stored projection,
// are positioned against the current snapshot, and only their own rows are saved.
void LibraryAnalyzer::placeNew(const std::vector<std::int64_t>& ids, const PCAModel& projection,
                               std::string_view modelVersion) {
    const auto snapshot = loadSnapshot(modelVersion);
    // Without a usable snapshot there is nothing to place against, so nothing is saved.
    if (!snapshot) return;
    // From here on rows follow found.ids, not the requested ids, so a sample that came back
    // without an embedding cannot shift the others.
    const LibraryEmbeddings::Embeddings found = store_.embeddings().embeddings(ids);
    if (found.ids.empty()) return;
    const auto count = static_cast<std::int64_t>(found.ids.size());
    // Both the width and the total are checked before projecting: two rows of a 512-wide model
    // need exactly 1,024 floats.
    if (found.dim != projection.dim || static_cast<std::int64_t>(found.flat.size()) != count * projection.dim)
        throw DBError::sql("The stored projection does not fit the embeddings");

    const std::vector<float> projected = projection.project(found.flat, count);
    // Adding the number of samples already placed gives each map size its own seed, while the same
    // state still repeats the same seed.
    const std::vector<float> xy = MapLayout::place(projected.data(), count, projection.k, snapshot->index,
                                                   snapshot->xy, seed_ + static_cast<std::uint64_t>(snapshot->index.count()));

    // Centroids count only when they hold k rows of the projection's width;
    // anything else reads as none stored.
    std::vector<std::int32_t> clusters(static_cast<std::size_t>(count), 0);
    // Without usable centroids, the new samples keep group 0 from the initial fill.
    if (const auto centroids = store_.soundMap().loadCentroids();
        centroids && static_cast<std::int64_t>(centroids->first.size()) == centroids->second * projection.k) {
        clusters = KMeans::assign(projected.data(), count, projection.k, centroids->first.data(), centroids->second);
    }

    std::vector<LibrarySoundMap::CoordRow> rows;
    rows.reserve(static_cast<std::size_t>(count));
    const auto width = static_cast<std::size_t>(projection.k);
    for (std::size_t i = 0; i < found.ids.size(); ++i) {
        rows.push_back(LibrarySoundMap::CoordRow{
            found.ids[i], std::vector<float>(projected.begin() + static_cast<std::ptrdiff_t>(i * width),
                                             projected.begin() + static_cast<std::ptrdiff_t>((i + 1) * width)),
            clusters[i], xy[2 * i], xy[2 * i + 1]});
    }
    store_.soundMap().saveCoords(rows);
}

// Groups the stored projected vectors afresh, so no embedding is read and no position changes.
// Returns none when no map is stored.
std::optional<AnalysisSnapshot> LibraryAnalyzer::recluster(std::string_view modelVersion, std::int64_t k) {
    auto snapshot = loadSnapshot(modelVersion);
    if (!snapshot) return std::nullopt;
    const std::vector<float> vectors = snapshot->index.vectors();
    KMeansResult result =
        KMeans::run(vectors, snapshot->index.count(), snapshot->index.dim(), k, clusterIterations, seed_);
    // Pairs each label with its sample id by row. This has to happen before the assignments are
    // moved into the snapshot below.
    std::vector<LibrarySoundMap::ClusterChange> changes;
    changes.reserve(result.assignments.size());
    for (std::size_t r = 0; r < result.assignments.size(); ++r)
        changes.push_back({snapshot->index.ids()[r], result.assignments[r]});
    store_.soundMap().saveClusters(result.centroids, result.k, result.dim, changes);
    // The snapshot in hand is updated to match what was just saved, which spares a second load.
    snapshot->clusters = std::move(result.assignments);
    return snapshot;
}

// Reads the stored map into memory, or none when it is empty or its sizes disagree: 3 ids at width
// 128 must come with exactly 384 values, or rows would be read at the wrong offsets.
std::optional<AnalysisSnapshot> LibraryAnalyzer::loadSnapshot(std::string_view modelVersion, SQLiteDB* in) {
    auto coords = store_.soundMap().loadCoords(modelVersion, in);
    if (coords.ids.empty() || coords.dim == 0 ||
        static_cast<std::int64_t>(coords.ids.size()) * coords.dim != static_cast<std::int64_t>(coords.pca.size()))
        return std::nullopt;
    AnalysisSnapshot snapshot;
    // Ranked by the same rule as the model's own vectors.
    snapshot.index =
        VectorIndex(std::move(coords.ids), std::move(coords.pca), coords.dim, VectorIndex::scoringFor(modelVersion));
    snapshot.clusters = std::move(coords.clusters);
    snapshot.xy = std::move(coords.xy);
    return snapshot;
}

}  // namespace velk
