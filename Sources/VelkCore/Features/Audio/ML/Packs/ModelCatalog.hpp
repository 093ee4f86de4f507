#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// What a model pack switches on.
enum class ModelFeature { listening, textSearch, noiseReduction, species };

inline constexpr std::array<ModelFeature, 4> allModelFeatures = {
    ModelFeature::listening, ModelFeature::textSearch, ModelFeature::noiseReduction, ModelFeature::species};

std::string_view toString(ModelFeature feature);
// Case-sensitive; any other text is no feature.
std::optional<ModelFeature> modelFeatureFrom(std::string_view text);
// The feature's name for the user.
std::string title(ModelFeature feature);
// What still works while the feature's pack is missing; nothing where nothing does.
std::optional<std::string> withoutModel(ModelFeature feature);

// One downloadable or shipped set of model files.
struct ModelPack {
    std::string id;
    std::string title;
    std::string summary;
    // Names directly inside the models folder or the resource folder.
    std::vector<std::string> files;
    std::vector<ModelFeature> features;
    bool isDefault = false;
    std::string license;

    bool operator==(const ModelPack&) const = default;
};

// The fixed list of packs this program knows.
namespace ModelCatalog {

const std::vector<ModelPack>& packs();
std::optional<ModelPack> pack(std::string_view id);
// The first pack one of whose files is `name` or begins with `name` + ".",
// so a model name without extension ("CLAPAudio") finds its pack.
std::optional<ModelPack> packHolding(std::string_view name);
std::vector<ModelPack> packsFor(ModelFeature feature);

}  // namespace ModelCatalog

// The names a pack file may have on disk: for "<X>.ptpackage" the compiled
// "<X>.ptc" first, then the name itself; otherwise the name alone.
std::vector<std::string> modelFileCandidates(std::string_view name);
// "<X>-compiled.ptc" for a "<X>.ptpackage" name: the loader's compile cache,
// which is no candidate but belongs to the pack on disk.
std::optional<std::string> modelCompileCache(std::string_view name);

}  // namespace velk
