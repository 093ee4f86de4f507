/*
 * Builds and maintains a stored two-dimensional map of the samples embedded under one model
 * version, made of a projection, groups and positions. A refresh reuses the stored map when a
 * digest of its inputs matches, places just the new samples when few are missing, and otherwise
 * recomputes everything; reclustering replaces the groups alone. The parts meet in the store: each
 * path writes its rows there, and snapshots are read back from it. The inputs text is written
 * after the map data it describes, so a computation that throws does not get recorded as current.
 */
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "VelkCore/Features/Library/Map/KMeans.hpp"
#include "VelkCore/Features/Library/Map/MapLayout.hpp"
#include "VelkCore/Features/Library/Map/MatrixProducts.hpp"
#include "VelkCore/Features/Library/Map/PCAModel.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibrarySoundMap.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "Map/csimd_map.h"

namespace velk {

namespace {

constexpr std::int64_t embeddingPage = 4096;
constexpr std::int64_t maxComponents = 128;
constexpr std::int64_t clusterIterations = 30;
constexpr std::int64_t layoutNeighbors = 15;
constexpr std::int64_t minimumPlaced = 50;
// A blob of another width would shift every later row of a page.
constexpr const char* unevenWidths = "The stored embeddings of this model differ in width.";

void report(const LibraryAnalyzer::Status& status, const std::string& text) {
    if (status) status(text);
}

// Bytes of one sample's entry in the inputs digest: id, whether it has an
// indexed time, the time's bits.
constexpr std::size_t inputEntryBytes = 8 + 1 + 8;
// Entries are hashed in batches of 4096 x 17 = 69632 bytes instead of one hash call per sample.
constexpr std::size_t inputBufferEntries = 4096;

// Writes the lowest byte first whatever the machine's own order, so equal inputs give equal
// digests. 258 becomes 2, 1 and six zeros.
void appendLittleEndian(std::uint8_t* out, std::uint64_t value) {
    for (int b = 0; b < 8; ++b) out[b] = static_cast<std::uint8_t>(value >> (8 * b));
}

}  // namespace

// Counts up to the highest label in use, not the distinct labels: 0, 2, 2 gives 3.
std::int64_t AnalysisSnapshot::clusterCount() const {
    if (clusters.empty()) return 0;
    return static_cast<std::int64_t>(*std::max_element(clusters.begin(), clusters.end())) + 1;
}

// Grows with the square root of the library: 10000 samples give 100 / 12, rounded to 8. 100
// samples round to 1 and are raised to 4, and from 57600 on the limit of 20 applies. Negative
// counts are treated as 0 so the root stays defined.
std::int64_t LibraryAnalyzer::defaultClusterCount(std::int64_t n) {
    const auto rounded = std::llround(std::sqrt(static_cast<double>(std::max<std::int64_t>(n, 0))) / 12.0);
    return std::clamp<std::int64_t>(rounded, 4, 20);
}

LibraryAnalyzer::StepCounts LibraryAnalyzer::stepCounts() const {
    return StepCounts{projections_.load(), groupings_.load(), layouts_.load()};
}

// Digests the model version and then one fixed-width entry per sample, in the order the store
// yields them. The same samples in another order would give a different digest.
LibraryAnalyzer::Inputs LibraryAnalyzer::readInputs(std::string_view modelVersion) {
    Sha256 hash;
    hash.update(modelVersion.data(), modelVersion.size());
    // Ends the version text, so that its last characters cannot run into the bytes of the first
    // id.
    const std::uint8_t end = 0;
    hash.update(&end, 1);
    Inputs inputs;
    std::vector<std::uint8_t> buffer(inputBufferEntries * inputEntryBytes);
    std::size_t used = 0;
    store_.soundMap().forEachInput(modelVersion, [&](std::int64_t id, std::optional<double> indexedAt) {
        std::uint8_t* entry = buffer.data() + used;
        appendLittleEndian(entry, static_cast<std::uint64_t>(id));
        // Tells a missing time from a time of 0.0, whose bits are zero as well.
        entry[8] = indexedAt ? 1 : 0;
        appendLittleEndian(entry + 9, indexedAt ? std::bit_cast<std::uint64_t>(*indexedAt) : 0);
        used += inputEntryBytes;
        if (used == buffer.size()) {
            hash.update(buffer.data(), used);
            used = 0;
        }
        ++inputs.count;
    });
    // Hashes the partly filled last batch; its length is 0 when the entries ended exactly on a
    // batch boundary.
    hash.update(buffer.data(), used);
    inputs.digest = hash.finishHex();
    return inputs;
}

// The count comes first and holds no space, because recluster cuts the text at the first space to
// replace the count and keep the digest.
std::string LibraryAnalyzer::inputsText(std::int64_t clusterCount, const std::string& digest) {
    return std::to_string(clusterCount) + " " + digest;
}

// Compares texts without loading the map. The default count must follow the same rule as in
// refresh, or a map just stored would read as stale; with no stored text the answer is false.
bool LibraryAnalyzer::isCurrent(std::string_view modelVersion, std::optional<std::int64_t> clusterCount) {
    const Inputs inputs = readInputs(modelVersion);
    if (inputs.count < 2) return false;
    const std::int64_t k = clusterCount.value_or(defaultClusterCount(inputs.count));
    return store_.soundMap().loadInputs() == inputsText(k, inputs.digest);
}

// Brings the stored map up to date by the cheapest path that applies and returns it, or nothing
// when fewer than two samples are embedded. Forcing skips both the stored map and the extension,
// so everything is recomputed.
std::optional<AnalysisSnapshot> LibraryAnalyzer::refresh(std::string_view modelVersion, bool force,
                                                         std::optional<std::int64_t> clusterCount,
                                                         const Status& status) {
    const std::int64_t count = store_.embeddings().embeddedCount(modelVersion);
    if (count < 2) return std::nullopt;
    // Read before anything is computed, so that a sample arriving meanwhile
    // makes the stored text stale rather than the map.
    const Inputs inputs = readInputs(modelVersion);
    const std::int64_t k = clusterCount.value_or(defaultClusterCount(count));
    const std::string stamp = inputsText(k, inputs.digest);
    if (!force && store_.soundMap().loadInputs() == stamp) {
        // A matching text alone is not enough: if the map itself cannot be loaded, control falls
        // through to the paths below.
        if (auto stored = loadSnapshot(modelVersion)) return stored;
    }
    const std::vector<std::int64_t> missing = store_.soundMap().sampleIDsMissingCoords(modelVersion);
    const auto stored = store_.soundMap().loadProjection();
    const auto missingCount = static_cast<std::int64_t>(missing.size());

    // A stored projection whose sizes disagree (a damaged or restored
    // library) would make projecting read past its arrays: recompute instead.
    const bool extend = !force && stored && stored->modelVersion == modelVersion && stored->model.isConsistent() &&
                        store_.embeddings().embeddedDimension(modelVersion) == std::optional<std::int64_t>(stored->model.dim) &&
                        count - missingCount >= minimumPlaced &&
                        !(static_cast<double>(missingCount) > static_cast<double>(count) * fullRefreshFraction);
    // Extending needs at least 50 samples already placed and a small enough share of new ones.
    // With 90 embedded and 45 missing, only 45 are placed, so the map is recomputed whatever the
    // share.
    if (extend) {
        if (!missing.empty()) {
            report(status, "Adding " + Plural::count(missingCount, "%lld new sample", "%lld new samples") +
                               " to the map");
            placeNew(missing, stored->model, modelVersion);
        }
        store_.soundMap().saveInputs(stamp);
        return loadSnapshot(modelVersion);
    }
    // Throws on failure, so the text saved next is not reached unless the whole map was stored.
    computeAll(modelVersion, k, status);
    store_.soundMap().saveInputs(stamp);
    return loadSnapshot(modelVersion);
}

// Works on the pages alone and leaves storing to the caller. The page source is run for fitting
// and again for projecting, so it must be repeatable and not a stream that can be read once.
LibraryAnalyzer::ComputedMap LibraryAnalyzer::computeMap(std::int64_t dim, const PageSource& pages,
                                                         std::int64_t clusterCount, std::uint64_t seed,
                                                         const Status& status) {
    ComputedMap map;
    map.model = PCAModel::fit(dim, maxComponents, [&](const PCAModel::ChunkBody& body) {
        pages([&](std::span<const std::int64_t>, std::span<const float> flat, std::int64_t rows) {
            if (static_cast<std::int64_t>(flat.size()) != rows * dim) throw DBError::sql(unevenWidths);
            body(flat.data(), rows);
        });
    });
    pages([&](std::span<const std::int64_t> page, std::span<const float> flat, std::int64_t rows) {
        if (static_cast<std::int64_t>(flat.size()) != rows * dim) throw DBError::sql(unevenWidths);
        // Appended in step with the projected rows: entry i of the ids owns projected row i,
        // assignment i and the positions 2i and 2i + 1. computeAll relies on this when it builds
        // its rows.
        map.ids.insert(map.ids.end(), page.begin(), page.end());
        // Straight into the map's array: no page-sized result to make and copy.
        const std::size_t at = map.projected.size();
        // The width is known only once the fit is done, which is why projecting takes a pass of
        // its own. A page of 4096 rows at 128 components adds 524288 floats.
        map.projected.resize(at + static_cast<std::size_t>(rows * map.model.k));
        map.model.projectInto(flat.data(), rows, map.projected.data() + at);
    });
    const auto n = static_cast<std::int64_t>(map.ids.size());

    report(status, "Grouping " + Plural::count(n, "%lld sample", "%lld samples"));
    // Groups the projected vectors, not the raw embeddings, so that recluster can later work from
    // the stored coordinates alone.
    map.groups = KMeans::run(map.projected, n, map.model.k, clusterCount, clusterIterations, seed);

    report(status, "Laying out the map");
    map.xy = MapLayout::layout(map.projected.data(), n, map.model.k, layoutNeighbors, std::nullopt, seed);
    return map;
}

// Does all the computing before it touches the stored map, then replaces coordinates, centroids
// and projection in that order.
void LibraryAnalyzer::computeAll(std::string_view modelVersion, std::int64_t clusterCount, const Status& status) {
    report(status, "Laying out the map");
    const auto dim = store_.embeddings().embeddedDimension(modelVersion);
    if (!dim) throw DBError::sql("No analyzed samples were found for the map.");
    // Counted before the work starts, so an attempt that throws is included.
    ++projections_;
    ++groupings_;
    ++layouts_;
    const ComputedMap map = computeMap(
        *dim,
        [&](const PageBody& body) { store_.embeddings().forEachEmbeddingChunk(modelVersion, embeddingPage, false, body); },
        clusterCount, seed_, status);
    const auto n = static_cast<std::int64_t>(map.ids.size());

    report(status, "Saving");
    // Reached only after computeMap has returned; an exception in there leaves the stored
    // coordinates as they were.
    store_.soundMap().clearCoords();
    const auto width = static_cast<std::size_t>(map.model.k);
    for (std::int64_t begin = 0; begin < n; begin += coordBatch) {
        const std::int64_t end = std::min(n, begin + coordBatch);
        std::vector<LibrarySoundMap::CoordRow> rows;
        rows.reserve(static_cast<std::size_t>(end - begin));
        for (std::int64_t i = begin; i < end; ++i) {
            const auto at = static_cast<std::size_t>(i);
            // With a width of 3, sample 2 takes the projected floats 6 to 8 and the positions 4
            // and 5.
            rows.push_back(LibrarySoundMap::CoordRow{
                map.ids[at], std::vector<float>(map.projected.begin() + static_cast<std::ptrdiff_t>(at * width),
                                                map.projected.begin() + static_cast<std::ptrdiff_t>((at + 1) * width)),
                map.groups.assignments[at], map.xy[2 * at], map.xy[2 * at + 1]});
        }
        store_.soundMap().saveCoords(rows);
    }
    // Uses the group count k-means really used, which is lower than the requested one when there
    // are fewer samples than groups.
    store_.soundMap().saveCentroids(map.groups.centroids, map.groups.k, map.model.k);
    store_.soundMap().saveProjection(map.model, modelVersion, n);
}

// Fits new samples into the existing map with the stored projection and centroids. Only the new
// rows are saved, so samples already on the map keep their place and group.
void LibraryAnalyzer::placeNew(const std::vector<std::int64_t>& ids, const PCAModel& projection,
                               std::string_view modelVersion) {
    const auto snapshot = loadSnapshot(modelVersion);
    if (!snapshot) return;
    const LibraryEmbeddings::Embeddings found = store_.embeddings().embeddings(ids);
    if (found.ids.empty()) return;
    const auto count = static_cast<std::int64_t>(found.ids.size());
    // Both the width and the total length are checked, since projecting reads count x dim floats
    // without knowing the array's size.
    if (found.dim != projection.dim || static_cast<std::int64_t>(found.flat.size()) != count * projection.dim)
        throw DBError::sql("The stored projection does not fit the embeddings");

    ++projections_;
    ++layouts_;
    const std::vector<float> projected = projection.project(found.flat, count);
    // The seed moves with the number of samples already placed, so later batches do not repeat the
    // same random sequence, while the same stored state gives the same seed. With 200 placed it is
    // the base seed plus 200.
    const std::vector<float> xy = MapLayout::place(projected.data(), count, projection.k, snapshot->index,
                                                   snapshot->xy, seed_ + static_cast<std::uint64_t>(snapshot->index.count()));

    // Centroids count only when they hold k rows of the projection's width;
    // anything else reads as none stored.
    std::vector<std::int32_t> clusters(static_cast<std::size_t>(count), 0);
    // With 3 centroids and a width of 10, exactly 30 floats must be stored. Otherwise the zeros
    // above stand and the new samples all join cluster 0.
    if (const auto centroids = store_.soundMap().loadCentroids();
        centroids && static_cast<std::int64_t>(centroids->first.size()) == centroids->second * projection.k) {
        clusters = KMeans::assign(projected.data(), count, projection.k, centroids->first.data(), centroids->second);
    }

    std::vector<LibrarySoundMap::CoordRow> rows;
    rows.reserve(static_cast<std::size_t>(count));
    const auto width = static_cast<std::size_t>(projection.k);
    for (std::size_t i = 0; i < found.ids.size(); ++i) {
        // Built from the ids that were found, not from those asked for, because the projected rows
        // follow the found ones.
        rows.push_back(LibrarySoundMap::CoordRow{
            found.ids[i], std::vector<float>(projected.begin() + static_cast<std::ptrdiff_t>(i * width),
                                             projected.begin() + static_cast<std::ptrdiff_t>((i + 1) * width)),
            clusters[i], xy[2 * i], xy[2 * i + 1]});
    }
    store_.soundMap().saveCoords(rows);
}

// Regroups the stored projected vectors into k clusters, without projecting or laying out again.
// The returned snapshot keeps its index and positions and just gets the new labels, so nothing is
// read back after saving.
std::optional<AnalysisSnapshot> LibraryAnalyzer::recluster(std::string_view modelVersion, std::int64_t k) {
    auto snapshot = loadSnapshot(modelVersion);
    if (!snapshot) return std::nullopt;
    const std::vector<float> vectors = snapshot->index.vectors();
    ++groupings_;
    KMeansResult result =
        KMeans::run(vectors, snapshot->index.count(), snapshot->index.dim(), k, clusterIterations, seed_);
    std::vector<LibrarySoundMap::ClusterChange> changes;
    changes.reserve(result.assignments.size());
    for (std::size_t r = 0; r < result.assignments.size(); ++r)
        changes.push_back({snapshot->index.ids()[r], result.assignments[r]});
    // Can be lower than the k used when the highest clusters end up without members: labels up to
    // 3 give 4 even for a k of 5. This is the same rule as the snapshot's own cluster count. The
    // empty case is split off because max_element would return the end iterator.
    const std::int64_t regrouped =
        result.assignments.empty()
            ? 0
            : static_cast<std::int64_t>(*std::max_element(result.assignments.begin(), result.assignments.end())) + 1;
    // The same samples, now in the groups the application records as its
    // count ("cluster_k" holds the regrouped map's cluster count); one
    // transaction, so the stored inputs never speak for other groups.
    store_.writeConnection().transaction([&] {
        store_.soundMap().saveClusters(result.centroids, result.k, result.dim, changes);
        // The digest is kept because the samples were not read again, so one added since still
        // makes the text stale. Regrouping into 5 turns "8 abc" into "5 abc"; without a stored
        // text none is written.
        if (const auto inputs = store_.soundMap().loadInputs()) {
            if (const auto space = inputs->find(' '); space != std::string::npos)
                store_.soundMap().saveInputs(inputsText(regrouped, inputs->substr(space + 1)));
        }
    });
    // Moved last, since the changes and the count above are both read from these assignments.
    snapshot->clusters = std::move(result.assignments);
    return snapshot;
}

std::optional<AnalysisSnapshot> LibraryAnalyzer::loadSnapshot(std::string_view modelVersion, SQLiteDB* in) {
    auto coords = store_.soundMap().loadCoords(modelVersion, in);
    // An empty map, a zero width or a mismatched length all count as no map: 3 ids at width 4 need
    // exactly 12 floats. refresh then goes on to rebuild, while placeNew and recluster stop.
    if (coords.ids.empty() || coords.dim == 0 ||
        static_cast<std::int64_t>(coords.ids.size()) * coords.dim != static_cast<std::int64_t>(coords.pca.size()))
        return std::nullopt;
    AnalysisSnapshot snapshot;
    // Ranked by the same rule as the model's own vectors.
    snapshot.index =
        VectorIndex(std::move(coords.ids), std::move(coords.pca), coords.dim, VectorIndex::scoringFor(modelVersion));
    // Labels and positions stay in the order of the index rows, which recluster depends on when it
    // pairs ids with new assignments.
    snapshot.clusters = std::move(coords.clusters);
    snapshot.xy = std::move(coords.xy);
    return snapshot;
}

}  // namespace velk
