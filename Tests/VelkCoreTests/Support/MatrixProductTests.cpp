#include <gtest/gtest.h>

#include <cblas.h>
#include <dirent.h>

#include <tbb/task_arena.h>

#include <random>
#include <vector>

#include "VelkCore/Features/Library/Map/KMeans.hpp"
#include "VelkCore/Features/Library/Map/MatrixProducts.hpp"
#include "VelkCore/Features/Library/Map/PCAModel.hpp"
#include "VelkCore/Support/Math/MatrixProduct.hpp"

namespace velk {
namespace {

int threadsOfThisProcess() {
    int count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return -1;
    while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.';
    ::closedir(tasks);
    return count;
}

// Its own suite, so its process has not held OpenBLAS to one thread before:
// the workers OpenBLAS started when it was loaded are still there.
TEST(MatrixProductThreads, HoldingToOneThreadEndsTheWorkersStartedAtLoad) {
    const int workers = openblas_get_num_threads() - 1;
    const int before = threadsOfThisProcess();
    ASSERT_GT(before, 0);

    MatrixProduct::holdToOneThread();

    EXPECT_EQ(MatrixProduct::threads(), 1);
    EXPECT_LE(threadsOfThisProcess(), before - workers);
    // Products still run, on the caller's thread: [1 2; 3 4] times [5 6; 7 8] transposed.
    const std::vector<float> a{1, 2, 3, 4}, b{5, 6, 7, 8};
    std::vector<float> out(4, -1.0f);
    MatrixProduct::multiplyTransposed(a.data(), b.data(), out.data(), 2, 2, 2, 1.0f, 0.0f);
    EXPECT_EQ(out, (std::vector<float>{17, 23, 39, 53}));
    EXPECT_EQ(threadsOfThisProcess(), before - workers);
}

// Setting the count again after the load-time workers were ended starts them
// anew (to spin idle beside the map's own loops): every caller of the map's
// products holds the count, and none may set it twice.
TEST(MatrixProductThreads, TheMapsProductsStartNoBlasWorkers) {
    MatrixProduct::holdToOneThread();
    std::mt19937 random(3);
    std::normal_distribution<float> normal;
    const std::int64_t rows = 300, dim = 16;
    std::vector<float> vectors(static_cast<std::size_t>(rows * dim));
    for (float& v : vectors) v = normal(random);
    std::vector<float> products(static_cast<std::size_t>(rows * rows));
    // One thread of oneTBB's, so only OpenBLAS could add any.
    tbb::task_arena alone(1);
    const int before = threadsOfThisProcess();
    alone.execute([&] {
        MatrixProducts::holdBlasToOneThread();
        MatrixProducts::productNT(vectors.data(), rows, vectors.data(), rows, dim, products.data());
        static_cast<void>(KMeans::run(vectors, rows, dim, 4, 5, 1));
        static_cast<void>(PCAModel::fit(dim, 8, [&](const PCAModel::ChunkBody& body) { body(vectors.data(), rows); }));
    });
    EXPECT_EQ(MatrixProduct::threads(), 1);
    EXPECT_EQ(threadsOfThisProcess(), before);
}

}  // namespace
}  // namespace velk
