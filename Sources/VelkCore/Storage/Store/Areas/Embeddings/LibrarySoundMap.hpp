#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Library/Map/PCAModel.hpp"

namespace velk {

class SQLiteDB;

// The sound map: projection, centroids and placed samples.
class LibrarySoundMap {
public:
    explicit LibrarySoundMap(SQLiteDB& db)
        : db_(db) {}
    LibrarySoundMap(const LibrarySoundMap&) = delete;
    LibrarySoundMap& operator=(const LibrarySoundMap&) = delete;

    // The fitted projection, the cluster centroids and every placed sample's
    // projected vector, cluster and position. Vector blobs are packed
    // little-endian 32-bit floats. Writers throw DBError; readers never throw.

    struct CoordRow {
        std::int64_t sampleID = 0;
        std::vector<float> pca;
        std::int32_t cluster = 0;
        float x = 0;
        float y = 0;
        bool operator==(const CoordRow&) const = default;
    };
    struct StoredProjection {
        PCAModel model;
        std::string modelVersion;
        std::int64_t sampleCount = 0;
        bool operator==(const StoredProjection&) const = default;
    };
    // The stored rows of the samples still eligible, by ascending id; `pca`
    // holds `dim` values per row of a consistent map.
    struct StoredCoords {
        std::vector<std::int64_t> ids;
        std::vector<float> pca;
        std::int64_t dim = 0;
        std::vector<std::int32_t> clusters;
        std::vector<float> xy;
        bool operator==(const StoredCoords&) const = default;
    };
    struct ClusterChange {
        std::int64_t id;
        std::int32_t cluster;
    };

    // One statement, no transaction of its own.
    void saveProjection(const PCAModel& model, std::string_view modelVersion, std::int64_t sampleCount);
    // Empties sample_coords, then projection and the stored inputs, in one
    // transaction.
    void clearCoords();
    void saveCoords(const std::vector<CoordRow>& rows);
    // Replaces every centroid with clusters 0 ... k - 1 of `flat` (k x dim).
    void saveCentroids(const std::vector<float>& flat, std::int64_t k, std::int64_t dim);
    // Ids without a map row change nothing.
    void updateClusters(const std::vector<ClusterChange>& changes);
    // saveCentroids, then updateClusters, in one transaction.
    void saveClusters(const std::vector<float>& flat, std::int64_t k, std::int64_t dim,
                      const std::vector<ClusterChange>& changes);

    std::optional<StoredProjection> loadProjection();
    // The blobs one after another in cluster order, and the row count.
    std::optional<std::pair<std::vector<float>, std::int64_t>> loadCentroids();
    // Eligible samples without a map row, ascending.
    std::vector<std::int64_t> sampleIDsMissingCoords(std::string_view modelVersion);
    // On `in`, or the write connection when none is given. Rows whose blob is
    // empty or of another width than the first are left out.
    StoredCoords loadCoords(std::string_view modelVersion, SQLiteDB* in = nullptr);

    // What the analyzer read the stored map from, as it wrote it beside the
    // map (one text, kept in meta "map_inputs"); nothing when none is stored.
    std::optional<std::string> loadInputs();
    // One statement, no transaction of its own.
    void saveInputs(std::string_view inputs);
    // Every eligible sample's id and indexed time (nothing when it has none),
    // by ascending id. Unlike the other readers this one throws DBError: a
    // partial walk must not pass for the whole library.
    void forEachInput(std::string_view modelVersion,
                      const std::function<void(std::int64_t, std::optional<double>)>& body);

private:
    SQLiteDB& db_;
};

}  // namespace velk
