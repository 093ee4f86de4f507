#include "VelkCore/Support/Math/MatrixProduct.hpp"

#include <cblas.h>

#include <mutex>

namespace velk::MatrixProduct {

void holdToOneThread() {
    // Once, so no product of another thread is running while it changes.
    static std::once_flag once;
    std::call_once(once, [] { openblas_set_num_threads(1); });
}

int threads() { return openblas_get_num_threads(); }

void multiplyTransposed(const float* a, const float* b, float* out, std::int64_t rows, std::int64_t cols,
                        std::int64_t inner, float alpha, float beta) {
    holdToOneThread();
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(rows), static_cast<int>(cols),
                static_cast<int>(inner), alpha, a, static_cast<int>(inner), b, static_cast<int>(inner), beta, out,
                static_cast<int>(cols));
}

}  // namespace velk::MatrixProduct
