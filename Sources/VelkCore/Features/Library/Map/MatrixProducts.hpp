#pragma once

#include <cstdint>

namespace velk::MatrixProducts {

// OpenBLAS runs on the calling thread only: the map's own parallel loops
// split the work, and BLAS threads inside them would oversubscribe the cores.
void holdBlasToOneThread();

// Tile sizes of productNT: fixed, so no result depends on the core count.
inline constexpr std::int64_t rowBlock = 256;
inline constexpr std::int64_t columnBlock = 4096;

// out (m x n, row stride n) = a (m x dim) x b (n x dim)^T, all row-major. The
// product is cut into fixed tiles that oneTBB runs, each one single-threaded
// sgemm; small products run as one call.
void productNT(const float* a, std::int64_t m, const float* b, std::int64_t n, std::int64_t dim, float* out);

// The same as one sgemm on the calling thread, for callers already inside a
// parallel loop.
void productSerialNT(const float* a, std::int64_t m, const float* b, std::int64_t n, std::int64_t dim, float* out);

}  // namespace velk::MatrixProducts
