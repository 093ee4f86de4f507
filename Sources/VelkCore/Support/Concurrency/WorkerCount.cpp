/*
 * A positive setting wins; zero or a negative one falls back to activeProcessorCount().
 */
#include "VelkCore/Support/Concurrency/WorkerCount.hpp"

#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"

namespace velk {

int WorkerCount::resolved() const {
    return processors > 0 ? processors : BoundedConcurrency::activeProcessorCount();
}

}  // namespace velk
