#pragma once

#include <cstdint>
#include <memory>

namespace velk {

// A worker's reusable float scratch. The block only grows (to 16,384 floats
// first, then at least doubling), so hot loops stop allocating once it is big
// enough. Contents are not kept across a growth. One thread at a time.
class FloatBuffer {
public:
    FloatBuffer() = default;
    FloatBuffer(const FloatBuffer&) = delete;
    FloatBuffer& operator=(const FloatBuffer&) = delete;

    // At least max(capacity, 1) floats; contents unspecified.
    float* pointer(std::int64_t capacity);

    std::int64_t capacity() const { return capacity_; }

private:
    std::unique_ptr<float[]> storage_;
    std::int64_t capacity_ = 0;
};

}  // namespace velk
