#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

extern "C" {
typedef struct csimd_dft_setup csimd_dft_setup;
}

namespace velk {

// Packed real DFT setups shared by every analysis in the process, one per
// length and direction. They are made on first request and never destroyed.
namespace SharedDFT {

struct Key {
    std::int64_t length = 0;
    bool forward = true;

    bool operator==(const Key&) const = default;
};

struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
        return std::hash<std::int64_t>{}(key.length) * 2 + (key.forward ? 1 : 0);
    }
};

class Cache {
public:
    static Cache& shared();

    // Stops the process when the length cannot be set up: only the fixed
    // lengths of the analyses ask for one.
    const csimd_dft_setup* setup(std::int64_t length, bool forward);

private:
    Cache() = default;

    std::mutex lock;
    std::unordered_map<Key, const csimd_dft_setup*, KeyHash> setups;
};

}  // namespace SharedDFT
}  // namespace velk
