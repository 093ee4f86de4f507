// The benchmarks run as the program does: OpenBLAS held to one thread before
// the first benchmark, so its idle workers do not spin in sched_yield beside
// every figure (they took a fifth of the samples of the sync benchmarks).

#include "VelkCore/Support/Math/MatrixProduct.hpp"

namespace {

[[maybe_unused]] const bool heldToOneThread = (velk::MatrixProduct::holdToOneThread(), true);

}  // namespace
