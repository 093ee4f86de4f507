// The stored sound map: projection, centroids and one row per placed sample.

#include "VelkCore/Storage/Store/Areas/Embeddings/LibrarySoundMap.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"

namespace velk {

namespace {

// Carries one placeholder for the model version, so each query built on it binds modelVersion as
// its only value.
constexpr std::string_view eligibleSamples = StoreSQL::embeddedSampleCondition;
// Shared by clearCoords, loadInputs and saveInputs, so that they act on the same meta row.
constexpr std::string_view inputsKey = "map_inputs";

// Ids up to this are marked in a bit set; larger ones go to a hash set.
constexpr std::int64_t bitSetLimit = 268'435'456;

// The range must lie inside `values`, as subspan does not check it; saveCentroids compares the
// sizes before it calls this.
std::span<const float> floatsOf(const std::vector<float>& values, std::size_t begin, std::size_t count) {
    return std::span<const float>(values).subspan(begin, count);
}

}  // namespace

// The row id is fixed at 1, so a new projection replaces the stored one and loadProjection can ask
// for exactly that row.
void LibrarySoundMap::saveProjection(const PCAModel& model, std::string_view modelVersion, std::int64_t sampleCount) {
    db_.run("INSERT OR REPLACE INTO projection(id, model_version, dim, k, mean, components, sample_count)\n"
             "VALUES(1, ?, ?, ?, ?, ?, ?)",
             {modelVersion, model.dim, model.k, VectorCodec::encodeFloat32(model.mean),
              VectorCodec::encodeFloat32(model.components), sampleCount});
}

// Rows in centroids are left alone; saveCentroids is what replaces those.
void LibrarySoundMap::clearCoords() {
    db_.transaction([&] {
        db_.run("DELETE FROM sample_coords");
        db_.run("DELETE FROM projection");
        // Left behind, this text would make loadInputs describe a map that is no longer stored.
        db_.run("DELETE FROM meta WHERE key = ?", {inputsKey});
    });
}

// Adds to the map or overwrites in it: nothing is deleted first, so rows of samples not named here
// stay. One prepared statement serves the whole list, and an empty list writes nothing.
void LibrarySoundMap::saveCoords(const std::vector<CoordRow>& rows) {
    db_.transaction([&] {
        db_.withPrepared("INSERT OR REPLACE INTO sample_coords(sample_id, pca, cluster, x, y) VALUES(?, ?, ?, ?, ?)",
                          [&](PreparedStatement& statement) {
                              for (const auto& row : rows) {
                                  statement.bindInt(1, row.sampleID);
                                  statement.bindBlob(2, VectorCodec::encodeFloat32(row.pca));
                                  statement.bindInt(3, row.cluster);
                                  statement.bindDouble(4, static_cast<double>(row.x));
                                  statement.bindDouble(5, static_cast<double>(row.y));
                                  statement.stepAndReset();
                              }
                          });
    });
}

// A negative `dim` counts as zero, and a `k` of zero or less just empties the table. Values in
// `flat` beyond k x dim are ignored.
void LibrarySoundMap::saveCentroids(const std::vector<float>& flat, std::int64_t k, std::int64_t dim) {
    const auto width = static_cast<std::size_t>(std::max<std::int64_t>(dim, 0));
    // Checked before the delete, so a short array leaves the stored centroids untouched. With k =
    // 3 and dim = 4, `flat` must hold at least 12 values.
    if (k > 0 && flat.size() < static_cast<std::size_t>(k) * width)
        throw DBError::sql("centroids hold fewer values than their clusters need");
    db_.transaction([&] {
        db_.run("DELETE FROM centroids");
        db_.withPrepared("INSERT INTO centroids(cluster, vec) VALUES(?, ?)", [&](PreparedStatement& statement) {
            for (std::int64_t i = 0; i < k; ++i) {
                statement.bindInt(1, i);
                // Cluster i starts at i * width: for a width of 4, cluster 2 takes values 8 to 11.
                statement.bindBlob(2, VectorCodec::encodeFloat32(floatsOf(flat, static_cast<std::size_t>(i) * width, width)));
                statement.stepAndReset();
            }
        });
    });
}

// Only the cluster number changes; the projected vector and the position of each row stay as
// saveCoords wrote them.
void LibrarySoundMap::updateClusters(const std::vector<ClusterChange>& changes) {
    db_.transaction([&] {
        db_.withPrepared("UPDATE sample_coords SET cluster = ? WHERE sample_id = ?", [&](PreparedStatement& statement) {
            for (const auto& change : changes) {
                statement.bindInt(1, change.cluster);
                statement.bindInt(2, change.id);
                statement.stepAndReset();
            }
        });
    });
}

// A row's cluster number refers to a centroid, so both must change together. The two calls open
// transactions of their own inside this one, which relies on SQLiteDB::transaction accepting
// nested calls.
void LibrarySoundMap::saveClusters(const std::vector<float>& flat, std::int64_t k, std::int64_t dim,
                                const std::vector<ClusterChange>& changes) {
    db_.transaction([&] {
        saveCentroids(flat, k, dim);
        updateClusters(changes);
    });
}

// Returns nothing when no row is stored. The sizes of `mean` and `components` are not compared
// with `dim` and `k` here, so a caller that indexes by them has to check.
std::optional<LibrarySoundMap::StoredProjection> LibrarySoundMap::loadProjection() {
    return readOrEmpty("the map projection", [&]() -> std::optional<StoredProjection> {
        std::optional<StoredProjection> out;
        db_.forEach("SELECT model_version, dim, k, mean, components, sample_count FROM projection WHERE id = 1",
                     [&](Row& row) {
                         if (out) return;
                         StoredProjection stored;
                         stored.modelVersion = row.isNull(0) ? std::string() : row.text(0);
                         stored.model.dim = row.int_(1);
                         stored.model.k = row.int_(2);
                         // Decoded into a vector inside the callback, so no view of the row's
                         // bytes is kept.
                         row.withBlobBytes(3, [&](std::span<const std::uint8_t> blob) {
                             stored.model.mean = VectorCodec::decodeFloat32(blob);
                         });
                         row.withBlobBytes(4, [&](std::span<const std::uint8_t> blob) {
                             stored.model.components = VectorCodec::decodeFloat32(blob);
                         });
                         stored.sampleCount = row.int_(5);
                         out = std::move(stored);
                     });
        return out;
    });
}

// The width is not returned and the blobs are not compared with each other. Three rows of 16 bytes
// give 12 floats and a count of 3, from which a caller gets 4 values per centroid.
std::optional<std::pair<std::vector<float>, std::int64_t>> LibrarySoundMap::loadCentroids() {
    return readOrEmpty("the map centroids", [&]() -> std::optional<std::pair<std::vector<float>, std::int64_t>> {
        std::vector<float> flat;
        std::int64_t rows = 0;
        // The position in `flat` stands for the cluster number, so the order matters.
        db_.forEach("SELECT vec FROM centroids ORDER BY cluster", [&](Row& row) {
            row.withBlobBytes(0, [&](std::span<const std::uint8_t> blob) {
                VectorCodec::appendFloat32(blob.data(), blob.size(), flat);
            });
            ++rows;
        });
        if (rows == 0) return std::nullopt;
        return std::make_pair(std::move(flat), rows);
    });
}

// The left join keeps samples without a match and fills their map columns with NULL; the IS NULL
// test then picks out just those.
std::vector<std::int64_t> LibrarySoundMap::sampleIDsMissingCoords(std::string_view modelVersion) {
    return readOrEmpty("the samples missing from the map", [&] {
        return db_.query("SELECT s.id FROM samples s LEFT JOIN sample_coords c ON c.sample_id = s.id\nWHERE s." +
                              std::string(eligibleSamples) + " AND c.sample_id IS NULL ORDER BY s.id",
                          {modelVersion}, [](Row& row) { return row.int_(0); });
    });
}

std::optional<std::string> LibrarySoundMap::loadInputs() {
    return readOrEmpty("the map's inputs", [&]() -> std::optional<std::string> {
        auto values = db_.query("SELECT value FROM meta WHERE key = ?", {inputsKey}, [](Row& row) { return row.text(0); });
        if (values.empty()) return std::nullopt;
        return std::move(values.front());
    });
}

// Inserts the text the first time and overwrites it after that, so loadInputs finds at most one
// value.
void LibrarySoundMap::saveInputs(std::string_view inputs) {
    db_.run("INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
            {inputsKey, inputs});
}

void LibrarySoundMap::forEachInput(std::string_view modelVersion,
                                   const std::function<void(std::int64_t, std::optional<double>)>& body) {
    db_.forEach("SELECT id, indexed_at FROM samples WHERE " + std::string(eligibleSamples) + " ORDER BY id",
                {modelVersion}, [&](Row& row) {
                    // A missing time is passed on as nothing, not as 0, so the caller can tell it
                    // from a real time.
                    body(row.int_(0), row.isNull(1) ? std::nullopt : std::optional<double>(row.double_(1)));
                });
}

// Works in three steps: find the largest sample id to size the marks, mark the eligible ids, then
// walk sample_coords and keep the marked rows. Eligibility is looked up in memory, so the walk
// needs no join. The vectors in `ids`, `clusters`, `xy` and `pca` run in parallel, with two `xy`
// values and `dim` `pca` values per row.
LibrarySoundMap::StoredCoords LibrarySoundMap::loadCoords(std::string_view modelVersion, SQLiteDB* in) {
    SQLiteDB& db = in ? *in : db_;
    StoredCoords out;
    std::int64_t largest = 0;
    try {
        largest = db.scalarInt("SELECT MAX(id) FROM samples").value_or(0);
    } catch (const DBError& error) {
        logFailedRead("the largest sample id", error);
        return out;
    }
    // An empty table has no largest id and ends here as well.
    if (largest < 1) return out;

    // One slot more than the largest id, so that id is itself a valid index: 1000 gives slots 0 to
    // 1000. The limit caps the bit set however large the ids grow.
    std::vector<bool> marked(static_cast<std::size_t>(std::min(largest, bitSetLimit)) + 1, false);
    std::unordered_set<std::int64_t> beyond;
    std::int64_t eligible = 0;
    // The split follows the size of `marked`, not bitSetLimit, so an id above the largest one read
    // earlier is still handled, through the hash set.
    const auto isEligible = [&](std::int64_t id) {
        if (id >= 0 && id < static_cast<std::int64_t>(marked.size())) return static_cast<bool>(marked[static_cast<std::size_t>(id)]);
        return beyond.contains(id);
    };
    try {
        db.forEach("SELECT id FROM samples WHERE " + std::string(eligibleSamples), {modelVersion}, [&](Row& row) {
            const std::int64_t id = row.int_(0);
            // An id seen twice is counted once.
            if (isEligible(id)) return;
            if (id >= 0 && id < static_cast<std::int64_t>(marked.size())) marked[static_cast<std::size_t>(id)] = true;
            else beyond.insert(id);
            ++eligible;
        });
    } catch (const DBError& error) {
        // Ids marked before the failure still count, and the walk goes on with them.
        logFailedRead("the samples on the map", error);
    }
    if (eligible == 0) return out;

    // Used for capacity only; a different number of rows costs at most memory or a reallocation.
    const auto expected = static_cast<std::size_t>(eligible);
    out.ids.reserve(expected);
    out.clusters.reserve(expected);
    out.xy.reserve(2 * expected);
    std::size_t rowBytes = 0;
    // Slot r of `pca` belongs to row r; rows with a blob of another width keep
    // an empty slot, removed at the end.
    std::vector<bool> filled;
    filled.reserve(expected);
    try {
        db.forEach("SELECT sample_id, pca, cluster, x, y FROM sample_coords ORDER BY sample_id", [&](Row& row) {
            const std::int64_t id = row.int_(0);
            if (!isEligible(id)) return;
            row.withBlobBytes(1, [&](std::span<const std::uint8_t> blob) {
                // The first eligible row with at least one whole float sets the width that all the
                // others are held to.
                if (rowBytes == 0 && blob.size() >= 4) {
                    rowBytes = blob.size();
                    out.dim = static_cast<std::int64_t>(rowBytes / 4);
                    out.pca.reserve(expected * static_cast<std::size_t>(out.dim));
                    // Gives zeroed slots to the rows that came before the width was known. If two
                    // rows had empty blobs and the third has 12 bytes, `dim` is 3 and `pca` grows
                    // to 6 values, so the third row starts at 6. This row's id is not in `ids`
                    // yet, which keeps the count right.
                    out.pca.resize(out.ids.size() * static_cast<std::size_t>(out.dim), 0.0f);
                }
                const bool fits = rowBytes != 0 && blob.size() == rowBytes;
                // A row that does not fit still takes a slot of zeros; without it, every later row
                // would sit at the wrong offset.
                if (rowBytes != 0) {
                    const std::size_t at = out.pca.size();
                    out.pca.resize(at + static_cast<std::size_t>(out.dim), 0.0f);
                    if (fits) std::memcpy(out.pca.data() + at, blob.data(), rowBytes);
                }
                filled.push_back(fits);
            });
            // Pushed after the blob is handled, because the step above reads ids.size() as the
            // number of earlier rows.
            out.ids.push_back(id);
            out.clusters.push_back(static_cast<std::int32_t>(row.int_(2)));
            out.xy.push_back(static_cast<float>(row.double_(3)));
            out.xy.push_back(static_cast<float>(row.double_(4)));
        });
    } catch (const DBError& error) {
        // Rows read before the failure are kept and returned.
        logFailedRead("the map rows", error);
    }
    // With no unusable row there is nothing to remove, and the result is returned without a second
    // copy.
    if (std::find(filled.begin(), filled.end(), false) == filled.end()) return out;

    // Drop the rows whose vectors could not be used, with everything of theirs.
    StoredCoords kept;
    kept.dim = out.dim;
    const auto width = static_cast<std::size_t>(out.dim);
    for (std::size_t r = 0; r < out.ids.size(); ++r) {
        if (!filled[r]) continue;
        kept.ids.push_back(out.ids[r]);
        kept.clusters.push_back(out.clusters[r]);
        kept.xy.push_back(out.xy[2 * r]);
        kept.xy.push_back(out.xy[2 * r + 1]);
        // Row r covers r * width up to (r + 1) * width: with a width of 3, row 2 is values 6 to 8.
        kept.pca.insert(kept.pca.end(), out.pca.begin() + static_cast<std::ptrdiff_t>(r * width),
                        out.pca.begin() + static_cast<std::ptrdiff_t>((r + 1) * width));
    }
    if (kept.ids.empty()) kept.dim = 0;
    return kept;
}

}  // namespace velk
