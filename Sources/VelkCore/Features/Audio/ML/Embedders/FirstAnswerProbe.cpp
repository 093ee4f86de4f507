/*
 * Refuses a model whose first answer carries no information, before anything is indexed with it.
 * The overload taking a function obtains the answer and passes it to the one taking a span, which
 * does the judging. Both report through refuse, which looks up the weights on disk so the error
 * can name them.
 */
#include "VelkCore/Features/Audio/ML/Embedders/FirstAnswerProbe.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"

namespace velk {

namespace fs = std::filesystem;

// The first location that exists decides, even when it holds neither file; later ones are not
// looked at. The error_code overloads keep file system errors from being thrown.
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

namespace {

[[noreturn]] void refuse(std::string_view name, const char* fault) {
    const fs::path weights = FirstAnswerProbe::weightsOf(name);
    // With no location found, the model's name stands in for the path.
    const std::string file = weights.empty() ? std::string(name) : weights.string();
    throw ModelLoadError::failed("the weights in " + file + " " + fault + ", so no two sounds can be told apart");
}

constexpr const char* notFinite = "answer numbers that are not finite";

}  // namespace

void FirstAnswerProbe::check(std::span<const float> answer, std::string_view name) {
    const char* fault = nullptr;
    // The order matters. all_of is true for an empty range, and front needs an element, so
    // emptiness comes first. NaN is unequal even to itself and would slip past the comparisons,
    // and zeros would also pass as one repeated number.
    if (answer.empty()) {
        fault = "answer nothing";
    } else if (!std::all_of(answer.begin(), answer.end(), [](float value) { return std::isfinite(value); })) {
        fault = notFinite;
    } else if (std::all_of(answer.begin(), answer.end(), [](float value) { return value == 0.0f; })) {
        fault = "answer only zeros";
    } else if (std::all_of(answer.begin(), answer.end(), [&](float value) { return value == answer.front(); })) {
        fault = "answer the same number in every place";
    }
    if (fault) refuse(name, fault);
}

void FirstAnswerProbe::check(const std::function<std::vector<float>()>& first, std::string_view name) {
    std::vector<float> answer;
    try {
        answer = first();
    } catch (const ModelAnswerError&) {
        // The embedding refuses what is not finite before the probe sees it.
        refuse(name, notFinite);
    }
    check(answer, name);
}

}  // namespace velk
