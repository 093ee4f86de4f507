#pragma once

#include <cblas.h>
#include <lapacke.h>

namespace velk::Blas {

// The numeric libraries' functions the program calls, reached through the
// libraries opened at the first call instead of linked: loaded at the start,
// OpenBLAS's workers would spin through it, and most starts never multiply.
struct Calls {
    decltype(&::cblas_sgemm) sgemm = nullptr;
    decltype(&::cblas_sgemv) sgemv = nullptr;
    decltype(&::cblas_ssyrk) ssyrk = nullptr;
    decltype(&::LAPACKE_ssyev_work) ssyevWork = nullptr;
    decltype(&::openblas_get_num_threads) threads = nullptr;
};

// Opens OpenBLAS and LAPACKE once, holds OpenBLAS to one thread and ends the
// workers it started when it was loaded. Throws std::runtime_error naming
// the library or function that is missing.
const Calls& calls();

}  // namespace velk::Blas
