#include "VelkCore/Support/Math/MatrixProduct.hpp"

#include <cblas.h>
#include <dlfcn.h>

#include <mutex>

namespace velk::MatrixProduct {

void holdToOneThread() {
    // Once, so no product of another thread is running while it changes.
    static std::once_flag once;
    std::call_once(once, [] {
        openblas_set_num_threads(1);
        // OpenBLAS starts its workers when it is loaded, before main, and each
        // spins in sched_yield for a while before it sleeps; with one thread
        // set they would never be given work, so they are ended now. Looked up
        // by name: a serial build has neither the workers nor the function.
        using Shutdown = int (*)();
        if (auto shutdown = reinterpret_cast<Shutdown>(::dlsym(RTLD_DEFAULT, "blas_thread_shutdown_"))) shutdown();
    });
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
