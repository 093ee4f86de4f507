#pragma once

#include <cstdint>
#include <vector>

extern "C" {
typedef struct csimd_dft_setup csimd_dft_setup;
}

namespace velk {

// Window tables of the descriptor transforms; immutable after construction.
class SharedDescriptorTables {
public:
    std::int64_t nFFT = 0;
    const csimd_dft_setup* dftSetup = nullptr;  // forward, nFFT points
    std::vector<float> wEven, wOdd;             // as the log-mel front end's window

    static const SharedDescriptorTables& shared();       // 4096 points: chroma
    static const SharedDescriptorTables& sharedShort();  // 1024 points: descriptor frames

    explicit SharedDescriptorTables(std::int64_t nFFT);
};

}  // namespace velk
