#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <span>

#include "VelkCore/Features/Library/Map/KMeans.hpp"
#include "VelkCore/Features/Library/Map/PCAModel.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"

namespace velk {

class LibraryStore;
class SQLiteDB;

// The sound map as the application shows it: one row per placed sample, in
// ascending sample id.
struct AnalysisSnapshot {
    VectorIndex index;                  // the projected vectors, single precision
    std::vector<std::int32_t> clusters;  // cluster of row r
    std::vector<float> xy;               // x and y of row r at 2r and 2r + 1

    std::int64_t clusterCount() const;
};

// Makes the sound map from the stored embeddings of one model version and
// keeps it current: everything is recomputed when the map is missing, of
// another model or width, forced, or too far behind; otherwise new samples are
// only placed among the others. A map stored beside the very inputs it was
// made from (the model version, which samples are embedded and when they were
// indexed, the group count) is used as it is. The map lives in the library;
// the analyzer keeps no state of its own besides counts of its costly steps
// and runs on the caller's background task.
class LibraryAnalyzer {
public:
    // The largest share of unplaced samples still placed one by one.
    static constexpr double fullRefreshFraction = 0.05;

    using Status = std::function<void(const std::string&)>;

    LibraryAnalyzer(LibraryStore& store, std::uint64_t seed) : store_(store), seed_(seed) {}

    // round(sqrt(n) / 12), halves away from zero, within 4 ... 20.
    static std::int64_t defaultClusterCount(std::int64_t n);

    // Whether the stored map was made from exactly the library's current
    // inputs for this group count (absent: the default rule), so that a
    // refresh without force would only read it back. Throws DBError.
    bool isCurrent(std::string_view modelVersion, std::optional<std::int64_t> clusterCount);

    // Nothing when fewer than two samples are embedded. Throws DBError.
    std::optional<AnalysisSnapshot> refresh(std::string_view modelVersion, bool force,
                                            std::optional<std::int64_t> clusterCount, const Status& status);
    // Regroups the stored map into k clusters without moving a sample;
    // nothing when no map is stored. Throws DBError.
    std::optional<AnalysisSnapshot> recluster(std::string_view modelVersion, std::int64_t k);
    // The stored map on `in` (the store's own connection when null); nothing
    // when no usable map is stored. Never throws.
    std::optional<AnalysisSnapshot> loadSnapshot(std::string_view modelVersion, SQLiteDB* in = nullptr);

    // How often the costly steps ran on this analyzer: projections (a fit
    // and projection of everything, or of new samples), groupings (k-means)
    // and layouts (of everything, or the placing of new samples).
    struct StepCounts {
        std::int64_t projections = 0;
        std::int64_t groupings = 0;
        std::int64_t layouts = 0;
        bool operator==(const StepCounts&) const = default;
    };
    StepCounts stepCounts() const;

    // Map rows written per transaction by the full computation.
    static constexpr std::int64_t coordBatch = 2000;

    // The three layers of a map computed from scratch, before anything is stored.
    struct ComputedMap {
        PCAModel model;
        std::vector<std::int64_t> ids;
        std::vector<float> projected;  // ids.size() x model.k, rows of unit length
        KMeansResult groups;
        std::vector<float> xy;
    };
    // Receives (ids, their vectors one after another, rows) once per page.
    using PageBody = std::function<void(std::span<const std::int64_t>, std::span<const float>, std::int64_t)>;
    // Calls its argument once per page of the embeddings; called three times.
    using PageSource = std::function<void(const PageBody&)>;
    // The full computation after its first status: fits the projection
    // (two passes), projects (a third), groups and lays out, reporting
    // "Grouping ..." and "Laying out the map". Throws what the fit throws,
    // or DBError when a page holds vectors of another width.
    static ComputedMap computeMap(std::int64_t dim, const PageSource& pages, std::int64_t clusterCount,
                                  std::uint64_t seed, const Status& status);

private:
    // The inputs text stored beside a map: the group count and a SHA-256 of
    // the model version and every eligible sample's id and indexed time.
    struct Inputs {
        std::int64_t count = 0;
        std::string digest;
    };
    Inputs readInputs(std::string_view modelVersion);
    static std::string inputsText(std::int64_t clusterCount, const std::string& digest);

    void computeAll(std::string_view modelVersion, std::int64_t clusterCount, const Status& status);
    void placeNew(const std::vector<std::int64_t>& ids, const PCAModel& projection, std::string_view modelVersion);

    LibraryStore& store_;
    std::uint64_t seed_;
    std::atomic<std::int64_t> projections_{0};
    std::atomic<std::int64_t> groupings_{0};
    std::atomic<std::int64_t> layouts_{0};
};

}  // namespace velk
