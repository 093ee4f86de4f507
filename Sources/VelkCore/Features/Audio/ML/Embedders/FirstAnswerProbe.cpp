#include "VelkCore/Features/Audio/ML/Embedders/FirstAnswerProbe.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"

namespace velk {

namespace fs = std::filesystem;

fs::path FirstAnswerProbe::weightsOf(std::string_view name) {
    for (const fs::path& location : ModelLocator::searchLocations(name)) {
        std::error_code ec;
        if (!fs::exists(location, ec)) continue;
        for (const char* file : {"model.safetensors", "model.pt"})
            if (fs::is_regular_file(location / file, ec)) return location / file;
        return location;
    }
    return {};
}

void FirstAnswerProbe::check(std::span<const float> answer, std::string_view name) {
    const char* fault = nullptr;
    if (answer.empty()) {
        fault = "answer nothing";
    } else if (!std::all_of(answer.begin(), answer.end(), [](float value) { return std::isfinite(value); })) {
        fault = "answer numbers that are not finite";
    } else if (std::all_of(answer.begin(), answer.end(), [](float value) { return value == 0.0f; })) {
        fault = "answer only zeros";
    } else if (std::all_of(answer.begin(), answer.end(), [&](float value) { return value == answer.front(); })) {
        fault = "answer the same number in every place";
    }
    if (!fault) return;
    const fs::path weights = weightsOf(name);
    const std::string file = weights.empty() ? std::string(name) : weights.string();
    throw ModelLoadError::failed("the weights in " + file + " " + fault + ", so no two sounds can be told apart");
}

}  // namespace velk
