#pragma once

// A reader of the safetensors weight format: an 8-byte little-endian header
// length, a JSON header naming each tensor's element type, shape and byte
// range, then the tensors' bytes. The file is memory-mapped and the header
// checked whole when it is opened, so a tensor handed out always lies inside
// the file and has exactly the bytes its shape asks for.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// Every failure of the reader: the message is one sentence naming the file
// and, where one is at fault, the tensor.
class SafetensorsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SafetensorsType { f64, f32, f16, bf16, i64, i32, i16, i8, u8, boolean };

std::string_view safetensorsTypeName(SafetensorsType type);
std::size_t safetensorsTypeSize(SafetensorsType type);

struct SafetensorsTensor {
    std::string name;
    SafetensorsType type = SafetensorsType::f32;
    std::vector<std::int64_t> shape;
    const std::byte* data = nullptr;  // inside the mapping; valid while the file (or a copy of it) lives
    std::size_t byteCount = 0;

    std::int64_t elementCount() const;
};

class SafetensorsFile {
public:
    // Maps `path`, which must be a regular file (not a link, never waited
    // for), and checks its header; throws SafetensorsError.
    static SafetensorsFile open(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    // The file's name as the messages give it.
    std::string displayName() const;

    const std::vector<SafetensorsTensor>& tensors() const { return tensors_; }
    const std::map<std::string, std::string>& metadata() const { return metadata_; }

    const SafetensorsTensor* find(std::string_view name) const;
    // The named tensor; throws when it is missing.
    const SafetensorsTensor& tensor(std::string_view name) const;
    // The named tensor, which must have `shape` and be one of the float types
    // (F32, F16, BF16); throws naming the tensor otherwise.
    const SafetensorsTensor& floatTensor(std::string_view name, const std::vector<std::int64_t>& shape) const;

    // Keeps the mapping alive for as long as the returned handle lives: the
    // weights of a model made from this file point into it.
    std::shared_ptr<const void> keepAlive() const { return mapping_; }

private:
    std::filesystem::path path_;
    std::shared_ptr<const void> mapping_;
    std::vector<SafetensorsTensor> tensors_;
    std::map<std::string, std::size_t, std::less<>> index_;
    std::map<std::string, std::string> metadata_;
};

std::string safetensorsShapeText(const std::vector<std::int64_t>& shape);

}  // namespace velk
