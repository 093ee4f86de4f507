#include "VelkCore/Support/Math/Blas.hpp"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

namespace velk::Blas {

namespace {

constexpr const char* blasName = "libopenblas.so.0";
constexpr const char* lapackName = "liblapacke.so.3";

// Never closed: the functions are called as long as the process runs.
void* open(const char* name) {
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        throw std::runtime_error("The numeric library " + std::string(name) +
                                 " could not be opened: " + (why ? why : "no reason given") + ".");
    }
    return handle;
}

template <class Function>
void find(void* handle, const char* library, const char* name, Function& into) {
    into = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!into) throw std::runtime_error("The numeric library " + std::string(library) + " has no " + name + ".");
}

Calls openAll() {
    Calls calls;
    void* blas = open(blasName);
    find(blas, blasName, "cblas_sgemm", calls.sgemm);
    find(blas, blasName, "cblas_sgemv", calls.sgemv);
    find(blas, blasName, "cblas_ssyrk", calls.ssyrk);
    find(blas, blasName, "openblas_get_num_threads", calls.threads);
    void (*setThreads)(int) = nullptr;
    find(blas, blasName, "openblas_set_num_threads", setThreads);
    // Our own parallel loops fill the cores; the workers OpenBLAS started
    // when it was loaded would never be given work, so they end now. A
    // serial build has neither the workers nor the function.
    setThreads(1);
    using Shutdown = int (*)();
    if (auto shutdown = reinterpret_cast<Shutdown>(::dlsym(blas, "blas_thread_shutdown_"))) shutdown();
    void* lapack = open(lapackName);
    find(lapack, lapackName, "LAPACKE_ssyev_work", calls.ssyevWork);
    return calls;
}

}  // namespace

const Calls& calls() {
    static std::atomic<const Calls*> found{nullptr};
    if (const Calls* ready = found.load(std::memory_order_acquire)) return *ready;
    // A failed opening is tried again at the next call, and says why again.
    static std::mutex lock;
    static Calls opened;
    const std::lock_guard hold(lock);
    if (!found.load(std::memory_order_relaxed)) {
        opened = openAll();
        found.store(&opened, std::memory_order_release);
    }
    return opened;
}

}  // namespace velk::Blas
