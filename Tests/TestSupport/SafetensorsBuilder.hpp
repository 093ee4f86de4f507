#pragma once

// Writes small safetensors files for tests: tensors in order, their header
// written by hand so that a test can also write a header that lies.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velk::test {

struct FakeTensor {
    std::string name;
    std::string dtype = "F32";
    std::vector<std::int64_t> shape;
    std::string bytes;  // the raw element bytes
};

inline std::string floatBytes(const std::vector<float>& values) {
    std::string bytes(values.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// A filled F32 tensor of `shape`, element i being `start + i * step`.
inline FakeTensor floatTensor(std::string name, std::vector<std::int64_t> shape, float start = 0.0f,
                              float step = 0.001f) {
    std::int64_t count = 1;
    for (auto size : shape) count *= size;
    std::vector<float> values(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = start + step * static_cast<float>(i);
    return FakeTensor{std::move(name), "F32", std::move(shape), floatBytes(values)};
}

inline std::string safetensorsHeaderJson(const std::vector<FakeTensor>& tensors, const std::string& metadata = "") {
    std::string json = "{";
    if (!metadata.empty()) json += "\"__metadata__\":" + metadata;
    std::size_t offset = 0;
    for (const auto& tensor : tensors) {
        if (json.size() > 1) json += ",";
        json += "\"" + tensor.name + "\":{\"dtype\":\"" + tensor.dtype + "\",\"shape\":[";
        for (std::size_t i = 0; i < tensor.shape.size(); ++i) {
            json += (i ? "," : "") + std::to_string(tensor.shape[i]);
        }
        json += "],\"data_offsets\":[" + std::to_string(offset) + "," +
                std::to_string(offset + tensor.bytes.size()) + "]}";
        offset += tensor.bytes.size();
    }
    return json + "}";
}

// The whole file: header length, header (padded with spaces to 8 bytes, as
// writers do, so the data stays aligned) and the tensors' bytes.
inline std::string safetensorsBytes(const std::vector<FakeTensor>& tensors, std::string header = "") {
    if (header.empty()) header = safetensorsHeaderJson(tensors);
    while (header.size() % 8 != 0) header += ' ';
    std::string file(8, '\0');
    std::uint64_t size = header.size();
    for (int i = 0; i < 8; ++i) file[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    file += header;
    for (const auto& tensor : tensors) file += tensor.bytes;
    return file;
}

}  // namespace velk::test
