/*
 * Hands out DFT setups from one process-wide table, building each when its length and direction
 * are first asked for. The lock covers lookup, creation and insertion, so threads racing for the
 * same key still get one setup.
 */
#include "VelkCore/Features/Audio/FrontEnd/SharedDFT.hpp"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "Spectral/csimd_dft.h"

namespace velk::SharedDFT {

Cache& Cache::shared() {
    static Cache* instance = new Cache();  // lives as long as the process, like its setups
    return *instance;
}

const csimd_dft_setup* Cache::setup(std::int64_t length, bool forward) {
    std::lock_guard guard(lock);
    const Key key{length, forward};
    if (auto found = setups.find(key); found != setups.end()) return found->second;
    csimd_dft_setup* made = nullptr;
    // The range check comes before the cast, which could otherwise turn a huge length into a
    // different, valid-looking one.
    if (length > 0 && length <= std::numeric_limits<std::int32_t>::max())
        made = csimd_dft_setup_create(static_cast<std::int32_t>(length), forward ? 1 : 0);
    if (!made) {
        std::fprintf(stderr, "No DFT setup can be made for %lld points\n", static_cast<long long>(length));
        std::abort();
    }
    setups.emplace(key, made);
    return made;
}

}  // namespace velk::SharedDFT
