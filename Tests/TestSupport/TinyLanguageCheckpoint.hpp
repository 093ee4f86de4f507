#pragma once

// A decoder of two layers on a vocabulary of bytes, as a hub checkpoint
// folder: enough to load and run, small enough to break one tensor at a time.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "TestSupport/SafetensorsBuilder.hpp"

namespace velk::test {

struct TinyLanguage {
    static constexpr std::int64_t hidden = 8, intermediate = 12, heads = 2, kvHeads = 1, vocab = 300;
};

std::vector<FakeTensor> tinyTensors();
// config.json, the byte tokenizer's files with a chat template, and `tensors`.
void writeTinyCheckpoint(const std::filesystem::path& folder, const std::vector<FakeTensor>& tensors);
inline void writeTinyCheckpoint(const std::filesystem::path& folder) { writeTinyCheckpoint(folder, tinyTensors()); }

}  // namespace velk::test
