// The sound map's computation on 100,000 clustered vectors of 512 values,
// each step beside the bare BLAS and LAPACK calls it makes (or the simplest
// road to the same result), measured in the same run.

#include <cblas.h>
#include <lapacke.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Library/Map/KMeans.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Features/Library/Map/MapLayout.hpp"
#include "VelkCore/Features/Library/Map/MatrixProducts.hpp"
#include "VelkCore/Features/Library/Map/PCAModel.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "Map/csimd_map.h"

namespace {

using velk::bench::bestSeconds;
using velk::bench::secondsOf;

// Measures the stages of the sound map in turn on generated vectors: PCA, k-means, neighbour
// search, layout and the placing of new samples, then whole refreshes through a library on disk.
// The vectors, the fitted model and the projected rows are function statics, each built from the
// one before on first use and shared from then on. The stage benchmarks ask for them outside their
// timed parts, so whichever runs first makes them without spoiling its figures. The library
// benchmarks store the raw vectors in a temporary database and let the analyzer do all the stages
// itself.
constexpr std::int64_t mapRows = 100'000;
constexpr std::int64_t mapWidth = 512;
// 100,000 rows make 25 chunks: 24 full ones and a last one of 1,696 rows.
constexpr std::int64_t chunkRows = 4096;

// 100,000 embeddings around 40 directions, made once per run.
const std::vector<float>& clusteredEmbeddings() {
    // 51.2 million floats, about 205 MB, which stay in memory until the program ends.
    static const std::vector<float> values = [] {
        std::mt19937 gen(21);
        std::normal_distribution<float> normal;
        std::vector<float> centres(40 * mapWidth);
        for (auto& v : centres) v = normal(gen);
        std::vector<float> out(static_cast<std::size_t>(mapRows * mapWidth));
        for (std::int64_t i = 0; i < mapRows; ++i) {
            // Row i belongs to direction i % 40, so rows 0, 40 and 80 are neighbours. The
            // directions are interleaved, so a prefix holds them all evenly: the first 25,000 rows
            // have 625 of each.
            const float* centre = centres.data() + (i % 40) * mapWidth;
            for (std::int64_t j = 0; j < mapWidth; ++j) out[i * mapWidth + j] = centre[j] + 0.8f * normal(gen);
        }
        return out;
    }();
    return values;
}

// The source keeps a reference to the vector, which must outlive it. Each call walks the rows
// again from the first, so the same source can serve several passes.
velk::PCAModel::ChunkSource chunks(const std::vector<float>& values, std::int64_t rows) {
    return [&values, rows](const velk::PCAModel::ChunkBody& body) {
        for (std::int64_t begin = 0; begin < rows; begin += chunkRows)
            body(values.data() + begin * mapWidth, std::min(chunkRows, rows - begin));
    };
}

// Keeps 128 of the 512 dimensions. The later stages read this width from the model's k, so
// changing it here changes them too.
const velk::PCAModel& fittedModel() {
    static const velk::PCAModel model = velk::PCAModel::fit(mapWidth, 128, chunks(clusteredEmbeddings(), mapRows));
    return model;
}

// The projected rows (100,000 x 128).
const std::vector<float>& projectedRows() {
    static const std::vector<float> rows = fittedModel().project(clusteredEmbeddings(), mapRows);
    return rows;
}

// The bare calls of one fit: per chunk an sgemv and, on a centred copy, an
// ssyrk; then the workspace query and ssyev.
double bareFitSeconds() {
    const auto& values = clusteredEmbeddings();
    return bestSeconds(
        [&] {
            // Made inside the timed run because the covariance must start from zero each time:
            // ssyev overwrites it with the eigenvectors.
            std::vector<float> sum(mapWidth, 0.0f), ones(chunkRows, 1.0f), covariance(mapWidth * mapWidth, 0.0f);
            std::vector<float> centred(chunkRows * mapWidth), eigenvalues(mapWidth);
            for (std::int64_t begin = 0; begin < mapRows; begin += chunkRows) {
                const int rows = static_cast<int>(std::min(chunkRows, mapRows - begin));
                // The transposed chunk times a vector of ones gives the sum of each column. The
                // second 1.0f adds it to the sums of the chunks before.
                cblas_sgemv(CblasRowMajor, CblasTrans, rows, mapWidth, 1.0f, values.data() + begin * mapWidth,
                            mapWidth, ones.data(), 1, 1.0f, sum.data(), 1);
            }
            for (std::int64_t begin = 0; begin < mapRows; begin += chunkRows) {
                const int rows = static_cast<int>(std::min(chunkRows, mapRows - begin));
                // The rows are copied as they are. The reference pays for the copy but not for
                // subtracting the means.
                std::copy_n(values.data() + begin * mapWidth, rows * mapWidth, centred.data());
                // Adds this chunk's products to the covariance and fills the upper triangle only,
                // since the matrix is symmetric.
                cblas_ssyrk(CblasRowMajor, CblasUpper, CblasTrans, mapWidth, rows, 1.0f, centred.data(), mapWidth,
                            1.0f, covariance.data(), mapWidth);
            }
            float optimal = 0;
            // The upper triangle in row order is the lower one in column order, so 'L' reads just
            // what ssyrk filled, with no transposing. A work size of -1 asks only for the best
            // size, which comes back in `optimal`.
            LAPACKE_ssyev_work(LAPACK_COL_MAJOR, 'V', 'L', mapWidth, covariance.data(), mapWidth,
                               eigenvalues.data(), &optimal, -1);
            std::vector<float> work(static_cast<std::size_t>(optimal));
            LAPACKE_ssyev_work(LAPACK_COL_MAJOR, 'V', 'L', mapWidth, covariance.data(), mapWidth,
                               eigenvalues.data(), work.data(), static_cast<lapack_int>(work.size()));
            benchmark::DoNotOptimize(work.data());
        },
        2);
}

void BM_MapPCA100k(benchmark::State& state) {
    // Set before anything is timed, so the fit and its bare calls run under the same BLAS setting.
    velk::MatrixProducts::holdBlasToOneThread();
    const auto& values = clusteredEmbeddings();
    // Fits a new model in each iteration; the shared one would cost nothing after its first use.
    const double fitSeconds = velk::bench::bestIterationSeconds(state, [&] {
        auto model = velk::PCAModel::fit(mapWidth, 128, chunks(values, mapRows));
        benchmark::DoNotOptimize(model.components.data());
    });
    const double bareFit = bareFitSeconds();
    // If no benchmark has asked for the shared model yet, it is fitted here, between the timings.
    const auto& model = fittedModel();
    // Into an array made once, as the bare product writes; the two take
    // turns over five rounds and each keeps its best, so a burst of load on
    // the shared machine hits both alike.
    std::vector<float> projectedInto(static_cast<std::size_t>(mapRows * model.k));
    // The vector zeroes its 12.8 million floats here, so their memory is already touched before
    // the first round.
    std::vector<float> out(static_cast<std::size_t>(mapRows * model.k));
    double projectSeconds = 1e9;
    double bareProject = 1e9;
    for (int round = 0; round < 5; ++round) {
        projectSeconds = std::min(projectSeconds, secondsOf([&] {
            model.projectInto(values.data(), mapRows, projectedInto.data());
            benchmark::DoNotOptimize(projectedInto.data());
        }));
        // The bare product: the same fixed tiles, each one sgemm, on the same pool.
        bareProject = std::min(bareProject, secondsOf([&] {
            // Each row times each component: 100,000 × 512 by 512 × 128 gives 100,000 × 128
            // values.
            velk::MatrixProducts::productNT(values.data(), mapRows, model.components.data(), model.k, mapWidth,
                                            out.data());
            benchmark::DoNotOptimize(out.data());
        }));
    }
    // The call that hands back a fresh array.
    const double projectFreshSeconds = bestSeconds(
        [&] {
            auto rows = model.project(values, mapRows);
            benchmark::DoNotOptimize(rows.data());
        },
        3);
    // What a fresh result array of that size costs alone (zeroing, page
    // faults), which the bare product, writing into `out` again, does not pay.
    const double freshOutput = bestSeconds(
        [&] {
            std::vector<float> fresh(static_cast<std::size_t>(mapRows * model.k));
            benchmark::DoNotOptimize(fresh.data());
        },
        3);
    state.counters["fit_ms"] = fitSeconds * 1e3;
    state.counters["bare_fit_ms"] = bareFit * 1e3;
    state.counters["fit_ratio"] = fitSeconds / bareFit;
    state.counters["project_ms"] = projectSeconds * 1e3;
    state.counters["bare_sgemm_ms"] = bareProject * 1e3;
    state.counters["project_ratio"] = projectSeconds / bareProject;
    state.counters["project_fresh_ms"] = projectFreshSeconds * 1e3;
    state.counters["fresh_output_ms"] = freshOutput * 1e3;
}
BENCHMARK(BM_MapPCA100k)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_MapKMeans100k(benchmark::State& state) {
    const auto& rows = projectedRows();
    // Twenty groups for forty directions, so the groups cannot match the directions one to one.
    const std::int64_t k = 20, iterations = 30, dim = fittedModel().k;
    // K-means stops early once no assignment changes, so the reference (30
    // rounds of products) is an upper bound of what it must do.
    const double kmeansSeconds = velk::bench::bestIterationSeconds(state, [&] {
        auto result = velk::KMeans::run(rows, mapRows, dim, k, iterations, 42);
        benchmark::DoNotOptimize(result.centroids.data());
    });
    // The first 20 rows come from 20 different directions. These centroids never move: the
    // reference repeats the assignment and leaves out the update. `scores` has room for one block
    // of 8,192 rows and is used again for each.
    std::vector<float> centroids(rows.begin(), rows.begin() + k * dim), scores(8192 * k);
    std::vector<std::int32_t> best(mapRows);
    const double bare = bestSeconds(
        [&] {
            for (std::int64_t it = 0; it < iterations; ++it) {
                // 13 blocks a round, the last of 1,696 rows.
                for (std::int64_t begin = 0; begin < mapRows; begin += 8192) {
                    const std::int64_t n = std::min<std::int64_t>(8192, mapRows - begin);
                    velk::MatrixProducts::productNT(rows.data() + begin * dim, n, centroids.data(), k, dim,
                                                    scores.data());
                    // Finds the column with the largest score in each row. The offset puts the
                    // block's answers at its own rows in `best`.
                    csimd_argmax_rows_f32(scores.data(), n, k, best.data() + begin);
                }
            }
            benchmark::DoNotOptimize(best.data());
        },
        2);
    state.counters["kmeans_ms"] = kmeansSeconds * 1e3;
    state.counters["bare_products_ms"] = bare * 1e3;
    state.counters["ratio"] = kmeansSeconds / bare;
}
BENCHMARK(BM_MapKMeans100k)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_MapNeighbors(benchmark::State& state) {
    const auto& rows = projectedRows();
    // Exact search compares every pair: 25,000 rows give 625 million scores, and all 100,000 would
    // give 16 times as many.
    const std::int64_t dim = fittedModel().k, k = 15, exactN = 25'000;
    const double exactSeconds = velk::bench::bestIterationSeconds(state, [&] {
        auto nn = velk::MapLayout::knn(rows.data(), exactN, dim, k);
        benchmark::DoNotOptimize(nn.idx.data());
    });
    // Scores of 256 rows against all 25,000, about 26 MB, overwritten by each block.
    std::vector<float> scores(256 * exactN);
    const double bareExact = bestSeconds(
        [&] {
            // The reference computes the scores but does not pick the nearest 15, so exact_ratio
            // also shows what the picking costs.
            for (std::int64_t begin = 0; begin < exactN; begin += 256)
                velk::MatrixProducts::productNT(rows.data() + begin * dim, std::min<std::int64_t>(256, exactN - begin),
                                                rows.data(), exactN, dim, scores.data());
            benchmark::DoNotOptimize(scores.data());
        },
        2);
    velk::MapLayout::Neighbors approximate;
    // Timed once, not as the best of several runs, so this figure takes in more chance than the
    // others.
    const double approximateSeconds = secondsOf(
        [&] { approximate = velk::MapLayout::approximateKnn(rows.data(), mapRows, dim, k, 24, 42); });
    // Recall against the exact neighbours of every 100th sample.
    std::int64_t found = 0, asked = 0;
    std::vector<float> row(mapRows);
    for (std::int64_t i = 0; i < mapRows; i += 100) {
        // Gives the product of sample i with every row, so the truth is chosen from all 100,000
        // and not from the 25,000 timed above.
        cblas_sgemv(CblasRowMajor, CblasNoTrans, mapRows, static_cast<int>(dim), 1.0f, rows.data(),
                    static_cast<int>(dim), rows.data() + i * dim, 1, 0.0f, row.data(), 1);
        std::vector<std::int32_t> idx(k);
        std::vector<float> dist(k);
        csimd_knn_select_row(row.data(), mapRows, nullptr, static_cast<std::int32_t>(i), k, -1, idx.data(), dist.data());
        // A set, because recall asks only whether a neighbour was found, not at which rank.
        const std::set<std::int32_t> truth(idx.begin(), idx.end());
        // The neighbours lie k to a sample: the third one of sample 200 is at 200 × 15 + 2 = 3002.
        // Each adds 0 or 1.
        for (std::int64_t r = 0; r < k; ++r) found += truth.count(approximate.idx[i * k + r]);
        // 1,000 samples ask for 15,000 neighbours in all; finding 14,250 of them gives a recall of
        // 0.95.
        asked += k;
    }
    state.counters["exact_25k_ms"] = exactSeconds * 1e3;
    state.counters["bare_products_25k_ms"] = bareExact * 1e3;
    state.counters["exact_ratio"] = exactSeconds / bareExact;
    state.counters["approximate_100k_ms"] = approximateSeconds * 1e3;
    state.counters["recall"] = static_cast<double>(found) / static_cast<double>(asked);
}
BENCHMARK(BM_MapNeighbors)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_MapOptimize(benchmark::State& state) {
    const auto& rows = projectedRows();
    const std::int64_t dim = fittedModel().k, n = 25'000, epochs = 20;
    // Neighbours, edges and starting positions are prepared in this order, each from what came
    // before, and stay out of the timing. Only the optimizing is measured.
    const auto nn = velk::MapLayout::knn(rows.data(), n, dim, 15);
    const auto edges = velk::MapLayout::fuzzyEdges(nn.idx, nn.dist, n, 15);
    const auto start = velk::MapLayout::initialPositions(rows.data(), n, dim, 42);
    const double sharded = velk::bench::bestIterationSeconds(state, [&] {
        // optimize changes the positions in place, so every run needs its own copy of the start.
        // The single shard below pays for the same copy.
        auto positions = start;
        velk::MapLayout::optimize(positions, edges, n, epochs, 42);
        benchmark::DoNotOptimize(positions.data());
    });
    // One shard over every edge, epoch after epoch: the serial road.
    const float maxWeight = *std::max_element(edges.weights.begin(), edges.weights.end());
    std::vector<float> p;
    for (const float w : edges.weights) p.push_back(w / maxWeight);
    const double single = bestSeconds(
        [&] {
            auto positions = start;
            // Each epoch gets a seed of its own, and the last argument falls in a straight line:
            // 1.0 at epoch 0, 0.5 at epoch 10, 0.05 at epoch 19.
            for (std::int64_t t = 0; t < epochs; ++t)
                csimd_map_sgd_shard(positions.data(), edges.heads.data(), edges.tails.data(), p.data(), 0,
                                    static_cast<std::int64_t>(p.size()), n, 42 + 7919u * static_cast<std::uint64_t>(t),
                                    1.0f - static_cast<float>(t) / epochs);
            benchmark::DoNotOptimize(positions.data());
        },
        2);
    // Two runs from the same start must give the same map, bit for bit,
    // whatever the threads did: the count of coordinates that differ.
    auto first = start, second = start;
    velk::MapLayout::optimize(first, edges, n, epochs, 42);
    velk::MapLayout::optimize(second, edges, n, epochs, 42);
    std::int64_t differing = 0;
    // memcmp compares the bits: it tells 0.0 from -0.0, which == would call equal, and it accepts
    // a NaN with the same bits, which == would not.
    for (std::size_t i = 0; i < first.size(); ++i)
        differing += std::memcmp(&first[i], &second[i], sizeof(float)) != 0;
    state.counters["coordinates_differing"] = static_cast<double>(differing);
    state.counters["edges"] = static_cast<double>(edges.weights.size());
    state.counters["shards"] = static_cast<double>(velk::MapLayout::shardCount(static_cast<std::int64_t>(p.size())));
    state.counters["sharded_ms"] = sharded * 1e3;
    state.counters["one_shard_ms"] = single * 1e3;
    state.counters["speedup"] = single / sharded;
}
BENCHMARK(BM_MapOptimize)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_MapPlace5k(benchmark::State& state) {
    const auto& rows = projectedRows();
    // Together these make the 100,000 projected rows. The queries are the ones after the indexed
    // part, so none of them finds itself.
    const std::int64_t dim = fittedModel().k, placed = 95'000, fresh = 5'000;
    std::vector<std::int64_t> ids(placed);
    // Ids start at 1 while rows start at 0, so a neighbour's coordinates must be looked up by its
    // row and not by its id.
    for (std::int64_t i = 0; i < placed; ++i) ids[i] = i + 1;
    const velk::VectorIndex index(ids, std::vector<float>(rows.begin(), rows.begin() + placed * dim), dim);
    // An x and y pair for each placed sample. Random values will do, because only the time is
    // measured and not where the samples land.
    std::vector<float> coords(2 * placed);
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (auto& v : coords) v = uniform(gen);
    const float* queries = rows.data() + placed * dim;
    const double blocked = velk::bench::bestIterationSeconds(state, [&] {
        auto xy = velk::MapLayout::place(queries, fresh, dim, index, coords, 42);
        benchmark::DoNotOptimize(xy.data());
    });
    const double perVector = bestSeconds(
        [&] {
            float sink = 0;
            for (std::int64_t i = 0; i < fresh; ++i) {
                // The reference makes a query vector and a separate search for each new sample,
                // 5,000 in all, and adds up one coordinate of each neighbour so that the results
                // are used.
                const std::vector<float> query(queries + i * dim, queries + (i + 1) * dim);
                for (const auto& neighbor : index.topK(query, 5)) sink += coords[2 * neighbor.row];
            }
            benchmark::DoNotOptimize(sink);
        },
        1);
    state.counters["blocked_ms"] = blocked * 1e3;
    state.counters["per_vector_ms"] = perVector * 1e3;
    state.counters["speedup"] = perVector / blocked;
}
BENCHMARK(BM_MapPlace5k)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The first `rows` clustered embeddings as a library's samples of model "bench".
void fillLibrary(velk::LibraryStore& store, std::int64_t rows) {
    auto& db = store.writeConnection();
    // Every sample below names root 1, so the root goes in first.
    db.run("INSERT INTO roots(id, path) VALUES(1, '/lib')");
    const auto& values = clusteredEmbeddings();
    // One transaction for all the rows; otherwise SQLite would commit after each insert.
    db.transaction([&] {
        db.withPrepared("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, model_version, "
                        "embedding) VALUES(?, 1, ?, 's', 'wav', 1, 0, 'ok', 'bench', ?)",
                        [&](velk::PreparedStatement& statement) {
                            for (std::int64_t i = 0; i < rows; ++i) {
                                statement.bindInt(1, i + 1);
                                // The paths differ, "s1", "s2" and so on, while the name is the
                                // same for every sample.
                                statement.bindText(2, std::string("s").append(std::to_string(i + 1)));
                                // The values are stored as 16-bit floats, so the analyzer works on
                                // rounded vectors, not on the exact ones the stage benchmarks use.
                                statement.bindBlob(3, velk::VectorCodec::encodeFloat16(std::span<const float>(
                                                          values.data() + i * mapWidth, mapWidth)));
                                statement.stepAndReset();
                            }
                        });
    });
}

// A full refresh of a 100,000-sample library, beside the three walks of its
// embeddings the computation makes.
void BM_MapRefresh100k(benchmark::State& state) {
    // Declared before the store, so it is destroyed after it, once the database is closed.
    const velk::bench::TempFolder folder;
    velk::LibraryStore store(folder.path() / "map.sqlite");
    fillLibrary(store, mapRows);
    velk::LibraryAnalyzer analyzer(store, 42);
    double refreshSeconds = 0;
    for (auto _ : state) {
        // Holds the last iteration's time, not the best, which is the same thing with the single
        // iteration set below.
        refreshSeconds = secondsOf([&] {
            auto snapshot = analyzer.refresh("bench", true, std::nullopt, {});
            benchmark::DoNotOptimize(snapshot);
        });
    }
    // Runs after the refresh and does nothing with the chunks, so it shows what fetching the
    // embeddings costs alone.
    const double walks = secondsOf([&] {
        for (int walk = 0; walk < 3; ++walk)
            store.embeddings().forEachEmbeddingChunk("bench", chunkRows, false,
                                        [](std::span<const std::int64_t>, std::span<const float> flat, std::int64_t) {
                                            benchmark::DoNotOptimize(flat.data());
                                        });
    });
    state.counters["refresh_s"] = refreshSeconds;
    state.counters["three_walks_s"] = walks;
    state.counters["ratio"] = refreshSeconds / walks;
}
BENCHMARK(BM_MapRefresh100k)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Rebuild Map twice on an unchanged 20,000-sample library: the stored rows
// (projected vector, group, x and y, as their bytes) must be the same. The
// unit tests check 100 and 1,000 samples; this size is too slow for them.
void BM_MapRebuildSameMap20k(benchmark::State& state) {
    constexpr std::int64_t rows = 20'000;
    const velk::bench::TempFolder folder;
    velk::LibraryStore store(folder.path() / "map.sqlite");
    fillLibrary(store, rows);
    velk::LibraryAnalyzer analyzer(store, 42);
    const auto storedMap = [&] {
        std::vector<std::string> out;
        // The rows are later compared by position, and SQLite promises no order without ORDER BY.
        store.writeConnection().forEach(
            "SELECT sample_id, hex(pca), cluster, x, y FROM sample_coords ORDER BY sample_id", [&](velk::Row& row) {
                const double xy[2] = {row.double_(3), row.double_(4)};
                std::string bytes = std::to_string(row.int_(0)) + " " + row.text(1) + " " +
                                    std::to_string(row.int_(2)) + " ";
                // x and y go in as their 16 raw bytes, since printing them as text could round
                // away a small difference. The string may therefore hold zero bytes, which
                // std::string keeps and compares.
                bytes.append(reinterpret_cast<const char*>(xy), sizeof xy);
                out.push_back(std::move(bytes));
            });
        return out;
    };
    std::vector<std::string> first, second;
    double firstSeconds = 0, secondSeconds = 0;
    for (auto _ : state) {
        firstSeconds = secondsOf([&] { benchmark::DoNotOptimize(analyzer.refresh("bench", true, std::nullopt, {})); });
        // Read between the two timings, before the second refresh can replace the rows.
        first = storedMap();
        secondSeconds = secondsOf([&] { benchmark::DoNotOptimize(analyzer.refresh("bench", true, std::nullopt, {})); });
        second = storedMap();
    }
    // The sizes are unsigned, so the smaller is taken from the larger to keep the result from
    // wrapping. Rows that only one map has count as differing: 20,000 against 19,990 starts at 10.
    std::int64_t differing = static_cast<std::int64_t>(first.size() > second.size() ? first.size() - second.size()
                                                                                     : second.size() - first.size());
    // Compares by position over the shared length, so a row absent from the middle makes the ones
    // after it count as well.
    for (std::size_t i = 0; i < std::min(first.size(), second.size()); ++i) differing += first[i] != second[i];
    state.counters["stored_rows"] = static_cast<double>(first.size());
    state.counters["rows_differing"] = static_cast<double>(differing);
    state.counters["first_rebuild_s"] = firstSeconds;
    state.counters["second_rebuild_s"] = secondSeconds;
    state.counters["ratio"] = secondSeconds / firstSeconds;
}
BENCHMARK(BM_MapRebuildSameMap20k)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
