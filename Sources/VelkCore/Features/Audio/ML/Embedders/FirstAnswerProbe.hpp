#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace velk {

// The listening model's first answer at its load, looked at before the model
// is handed out: weights that load and run but answer nothing useful (all
// zero, say) would index every sound as the same point and rank nothing.
namespace FirstAnswerProbe {

// The weights file of the location `name` loads from: its "model.safetensors"
// or "model.pt", else the location itself; empty when none is installed.
std::filesystem::path weightsOf(std::string_view name);

// Throws ModelLoadError::failed, naming the weights file, when `answer` is
// empty, all zero, one value repeated or not finite.
void check(std::span<const float> answer, std::string_view name);
// The same of the answer `first` gives, which the embedding itself may
// refuse as not finite (ModelAnswerError): that is refused naming the file
// too.
void check(const std::function<std::vector<float>()>& first, std::string_view name);

}  // namespace FirstAnswerProbe

}  // namespace velk
