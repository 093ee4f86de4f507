/*
 * Multiplies a row-major matrix by the transpose of another through BLAS calls held to one thread.
 * Both products write nothing for an empty result and abort the process when a size they pass on
 * does not fit BLAS's int arguments. The tiled one then spreads its calls over oneTBB tasks, while
 * the serial one stays on the caller's thread.
 */
#include "VelkCore/Features/Library/Map/MatrixProducts.hpp"
#include "VelkCore/Support/Math/Blas.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"
#include "VelkCore/Support/Math/MatrixProduct.hpp"

#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace velk::MatrixProducts {

// The one place that sets the count: a second openblas_set_num_threads after
// the load-time workers were ended starts them again, to spin idle.
void holdBlasToOneThread() { MatrixProduct::holdToOneThread(); }

namespace {

[[noreturn]] void stop(const char* why) {
    std::fprintf(stderr, "MatrixProducts: %s\n", why);
    std::abort();
}

// `stride` is the row width of the whole result, so a tile touches only its own columns. The
// factor 0 makes sgemm overwrite `out`, so reused buffers need no clearing.
void tile(const float* a, std::int64_t rows, const float* b, std::int64_t columns, std::int64_t dim, float* out,
          std::int64_t stride) {
    Blas::calls().sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(rows), static_cast<int>(columns),
                static_cast<int>(dim), 1.0f, a, static_cast<int>(dim), b, static_cast<int>(dim), 0.0f, out,
                static_cast<int>(stride));
}

}  // namespace

void productSerialNT(const float* a, std::int64_t m, const float* b, std::int64_t n, std::int64_t dim, float* out) {
    if (m <= 0 || n <= 0) return;
    if (dim <= 0) {
        // A sum over no terms is zero, and the caller's buffer may hold old values.
        std::fill(out, out + m * n, 0.0f);
        return;
    }
    if (m > INT_MAX || n > INT_MAX || dim > INT_MAX) stop("matrix product out of range");
    holdBlasToOneThread();
    tile(a, m, b, n, dim, out, n);
}

void productNT(const float* a, std::int64_t m, const float* b, std::int64_t n, std::int64_t dim, float* out) {
    if (m <= 0 || n <= 0) return;
    if (dim <= 0) {
        std::fill(out, out + m * n, 0.0f);
        return;
    }
    // m needs no check, since a tile has at most rowBlock rows; n does, as it is the stride of
    // each tile.
    if (n > INT_MAX || dim > INT_MAX) stop("matrix product out of range");
    holdBlasToOneThread();
    // Rounded up: 600 x 5,000 makes 3 x 2 tiles, the last one 88 x 904.
    const std::int64_t rowTiles = (m + rowBlock - 1) / rowBlock;
    const std::int64_t columnTiles = (n + columnBlock - 1) / columnBlock;
    if (rowTiles * columnTiles == 1) {
        tile(a, m, b, n, dim, out, n);
        return;
    }
    // Tiles cover separate parts of `out`, so tasks can write in any order without locks.
    tbb::parallel_for(tbb::blocked_range2d<std::int64_t>(0, rowTiles, 1, 0, columnTiles, 1),
                      HandOff::spread([&](const auto& range) {
        for (std::int64_t r = range.rows().begin(); r < range.rows().end(); ++r) {
            for (std::int64_t c = range.cols().begin(); c < range.cols().end(); ++c) {
                const std::int64_t row0 = r * rowBlock;
                const std::int64_t col0 = c * columnBlock;
                tile(a + row0 * dim, std::min(rowBlock, m - row0), b + col0 * dim, std::min(columnBlock, n - col0),
                     dim, out + row0 * n + col0, n);
            }
        }
    }));
}

}  // namespace velk::MatrixProducts
