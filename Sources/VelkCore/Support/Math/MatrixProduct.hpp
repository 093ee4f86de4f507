#pragma once

#include <cstdint>

namespace velk::MatrixProduct {

// out (rows x cols) = alpha * a (rows x inner) times the transpose of
// b (cols x inner) + beta * out; single precision, row-major, through
// OpenBLAS held to one thread (see holdToOneThread).
void multiplyTransposed(const float* a, const float* b, float* out, std::int64_t rows, std::int64_t cols,
                        std::int64_t inner, float alpha, float beta);

// Our own parallel loops already fill every core: OpenBLAS starting a thread
// per core of its own inside each of them would oversubscribe the machine
// many times over. Opens the numeric libraries if they are not yet (Blas.hpp),
// which sets OpenBLAS to one thread, once per process, and ends the workers it
// started when it was loaded. Throws std::runtime_error when they cannot be
// opened.
void holdToOneThread();

// The threads OpenBLAS uses for a product now.
int threads();

}  // namespace velk::MatrixProduct
