/*
 * Grows a reusable scratch block on demand; a returned pointer stays valid until a request exceeds
 * the capacity.
 */
#include "VelkCore/Features/Audio/FrontEnd/FloatBuffer.hpp"

#include <algorithm>

namespace velk {

float* FloatBuffer::pointer(std::int64_t capacity) {
    const std::int64_t request = std::max<std::int64_t>(capacity, 1);
    if (storage_ && capacity_ >= request) return storage_.get();
    const std::int64_t grown = capacity_ < 8192 ? (request <= 16384 ? 16384 : request)
                                                : std::max(request, 2 * capacity_);
    storage_.reset();  // contents are not kept
    // Zeroed before allocating, so a throwing allocation leaves an empty buffer with a matching
    // capacity.
    capacity_ = 0;
    storage_ = std::make_unique_for_overwrite<float[]>(std::size_t(grown));
    capacity_ = grown;
    return storage_.get();
}

}  // namespace velk
