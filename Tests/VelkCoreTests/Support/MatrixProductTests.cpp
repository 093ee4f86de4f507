#include <gtest/gtest.h>

#include <cblas.h>
#include <dirent.h>

#include <vector>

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

}  // namespace
}  // namespace velk
