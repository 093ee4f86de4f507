/*
 * Turns float vectors into byte blobs and back, converting to or from half precision through the
 * csimd kernels and copying single-precision values unchanged. The other half-precision decoders
 * end in the pointer overload, which appends, while `appendFloat16` copies halves without
 * converting them.
 */
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

#include <bit>
#include <cstring>

#include "Vectors/csimd_half.h"
#include "Vectors/csimd_vector.h"

namespace velk::VectorCodec {

// The blobs are little-endian and the kernels read and write native words.
static_assert(std::endian::native == std::endian::little, "blobs are read and written in the native byte order");

Blob encodeFloat16(std::span<const float> values) {
    Blob out(values.size() * 2);
    if (values.empty()) return out;
    csimd_f32_to_f16(values.data(), reinterpret_cast<std::uint16_t*>(out.data()),
                     static_cast<std::int64_t>(values.size()));
    return out;
}

Blob encodeFloat32(std::span<const float> values) {
    Blob out(values.size() * 4);
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}

void decodeFloat16(const void* bytes, std::size_t byteCount, std::vector<float>& into) {
    // A null buffer counts as empty whatever its length, and the division drops an odd last byte:
    // 7 bytes give 3 values.
    const std::size_t count = bytes ? byteCount / 2 : 0;
    if (count == 0) return;
    const std::size_t start = into.size();
    into.resize(start + count);
    csimd_f16_to_f32(bytes, into.data() + start, static_cast<std::int64_t>(count));
}

void decodeFloat16(std::span<const std::uint8_t> blob, std::vector<float>& into) {
    decodeFloat16(blob.data(), blob.size(), into);
}

std::vector<float> decodeFloat16(std::span<const std::uint8_t> blob) {
    std::vector<float> out;
    decodeFloat16(blob.data(), blob.size(), out);
    return out;
}

std::vector<float> decodeFloat32(std::span<const std::uint8_t> blob) {
    std::vector<float> out(blob.size() / 4);
    // The length comes from `out`, not the blob: 10 bytes make 2 floats, so copying all 10 would
    // overrun the 8 allocated.
    if (!out.empty()) std::memcpy(out.data(), blob.data(), out.size() * 4);
    return out;
}

void appendFloat16(std::span<const std::uint8_t> blob, std::vector<std::uint16_t>& to) {
    const std::size_t count = blob.size() / 2;
    if (count == 0) return;
    const std::size_t start = to.size();
    to.resize(start + count);
    std::memcpy(to.data() + start, blob.data(), count * 2);
}

std::size_t appendFloat32(const void* bytes, std::size_t byteCount, std::vector<float>& to) {
    if (!bytes || byteCount < 4) return 0;
    const std::size_t count = byteCount / 4;
    const std::size_t start = to.size();
    // This may reallocate, so `bytes` must not point into `to`.
    to.resize(start + count);
    std::memcpy(to.data() + start, bytes, count * 4);
    return count;
}

}  // namespace velk::VectorCodec
