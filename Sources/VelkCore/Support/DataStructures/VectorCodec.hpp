#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Embedding vectors as the byte blobs the library stores, and back. A
// half-precision blob is n little-endian binary16 values with no header; a
// single-precision blob n little-endian binary32 values. A blob whose length
// is not a whole number of values is read up to its last whole value.
// Stateless; safe from any thread; nothing throws.
namespace velk::VectorCodec {

using Blob = std::vector<std::uint8_t>;

Blob encodeFloat16(std::span<const float> values);
Blob encodeFloat32(std::span<const float> values);

std::vector<float> decodeFloat16(std::span<const std::uint8_t> blob);
// Appends the decoded values after what `into` already holds.
void decodeFloat16(std::span<const std::uint8_t> blob, std::vector<float>& into);
void decodeFloat16(const void* bytes, std::size_t byteCount, std::vector<float>& into);

std::vector<float> decodeFloat32(std::span<const std::uint8_t> blob);

// Appends the halves undecoded, for readers that keep vectors compact.
void appendFloat16(std::span<const std::uint8_t> blob, std::vector<std::uint16_t>& to);
// Appends the floats of an unaligned buffer; returns how many (0 for a null
// buffer or one shorter than 4 bytes).
std::size_t appendFloat32(const void* bytes, std::size_t byteCount, std::vector<float>& to);

}  // namespace velk::VectorCodec
