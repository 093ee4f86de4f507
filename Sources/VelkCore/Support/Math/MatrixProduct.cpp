/*
 * Hands products to the OpenBLAS functions that Blas::calls opens on first use, so each function
 * here can throw when a library is missing.
 */
#include "VelkCore/Support/Math/MatrixProduct.hpp"

#include "VelkCore/Support/Math/Blas.hpp"

namespace velk::MatrixProduct {

void holdToOneThread() { Blas::calls(); }

int threads() { return Blas::calls().threads(); }

void multiplyTransposed(const float* a, const float* b, float* out, std::int64_t rows, std::int64_t cols,
                        std::int64_t inner, float alpha, float beta) {
    // Each stride equals its matrix's column count (inner for a and b, cols for out), so rows must
    // lie without gaps, and the sizes must fit an int.
    Blas::calls().sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(rows), static_cast<int>(cols),
                        static_cast<int>(inner), alpha, a, static_cast<int>(inner), b, static_cast<int>(inner), beta,
                        out, static_cast<int>(cols));
}

}  // namespace velk::MatrixProduct
