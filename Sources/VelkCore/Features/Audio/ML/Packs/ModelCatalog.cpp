/*
 * Holds the fixed table of model packs and answers lookups in it by id, by file name and by
 * feature, each a linear scan in table order. The feature functions map the enum to stored text
 * and user wording. The last two functions derive the on-disk names of a pack file from its
 * package name, sharing one helper that strips the package extension.
 */
#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"

#include "VelkCore/Features/Audio/ML/Packs/LanguagePack.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"

namespace velk {

std::string_view toString(ModelFeature feature) {
    switch (feature) {
        case ModelFeature::listening: return "listening";
        case ModelFeature::textSearch: return "textSearch";
        case ModelFeature::noiseReduction: return "noiseReduction";
        case ModelFeature::species: return "species";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn about a new one left out.
    return {};
}

std::optional<ModelFeature> modelFeatureFrom(std::string_view text) {
    // Parsing compares against toString, so each spelling exists once. A new feature must also
    // join allModelFeatures, or its text will not be read back.
    for (ModelFeature feature : allModelFeatures) {
        if (toString(feature) == text) return feature;
    }
    return std::nullopt;
}

std::string title(ModelFeature feature) {
    switch (feature) {
        case ModelFeature::listening: return "Similar sounds, categories and moods";
        case ModelFeature::textSearch: return "Search by describing a sound";
        case ModelFeature::noiseReduction: return "Noise reduction";
        case ModelFeature::species: return "Species in field recordings";
    }
    return {};
}

std::optional<std::string> withoutModel(ModelFeature feature) {
    switch (feature) {
        case ModelFeature::listening: return "Similar sounds use basic built-in features without it.";
        case ModelFeature::textSearch: return "Searching by name still works without it.";
        case ModelFeature::noiseReduction:
        case ModelFeature::species: return std::nullopt;
    }
    return std::nullopt;
}

namespace {

std::string package(std::string_view stem) { return std::string(stem) + std::string(ModelLocator::packageExtension); }

// The order matters: packHolding returns the first match, and packsFor keeps this order, which the
// download prompt's titles then follow.
std::vector<ModelPack> makeCatalog() {
    return {
        ModelPack{"clap",
                  "Listening model",
                  "Lets Tessmere hear what sounds are like: similar sounds, categories, moods and searching by "
                  "describing a sound.",
                  {package("CLAPAudio"), package("CLAPText"), "clap_vocab.json", "clap_merges.txt"},
                  {ModelFeature::listening, ModelFeature::textSearch},
                  true,
                  "LAION-CLAP"},
        ModelPack{"deepfilternet",
                  "Noise reduction model",
                  "Takes background noise out of field recordings. The recording itself is never changed.",
                  {package("DeepFilterNet3")},
                  {ModelFeature::noiseReduction},
                  false,
                  "DeepFilterNet3"},
        ModelPack{"birdnet",
                  "Species model",
                  "Names the birds, frogs and insects heard in field recordings, using the place they were recorded.",
                  {package("BirdNET3"), "species_labels.txt", package("BirdNET3Geo"), "species_geo_labels.txt"},
                  {ModelFeature::species},
                  false,
                  "BirdNET+ V3.0 and BirdNET Geomodel"},
        LanguagePack::pack(),
    };
}

std::optional<std::string> packageStem(std::string_view name) {
    const std::string_view extension = ModelLocator::packageExtension;
    // The "<=" refuses a name that is nothing but the extension, so a returned stem is never
    // empty.
    if (name.size() <= extension.size() || !name.ends_with(extension)) return std::nullopt;
    return std::string(name.substr(0, name.size() - extension.size()));
}

}  // namespace

namespace ModelCatalog {

const std::vector<ModelPack>& packs() {
    // Built on the first call and constant afterwards, so references to it stay valid and
    // concurrent first calls are serialised by the language. The language pack is fetched through
    // a function too, so no order of static initialisation across files is relied on.
    static const std::vector<ModelPack> catalog = makeCatalog();
    return catalog;
}

std::optional<ModelPack> pack(std::string_view id) {
    for (const auto& candidate : packs()) {
        if (candidate.id == id) return candidate;
    }
    return std::nullopt;
}

std::optional<ModelPack> packHolding(std::string_view name) {
    for (const auto& candidate : packs()) {
        for (const auto& file : candidate.files) {
            std::string_view f = file;
            // "CLAPAudio" matches "CLAPAudio.ptpackage" because a dot follows it, while "CLAP"
            // does not, as an "A" follows. Likewise "BirdNET3" does not match
            // "BirdNET3Geo.ptpackage". The size test comes first to keep the index inside the file
            // name.
            if (f == name || (f.size() > name.size() && f.starts_with(name) && f[name.size()] == '.'))
                return candidate;
        }
    }
    return std::nullopt;
}

std::vector<ModelPack> packsFor(ModelFeature feature) {
    std::vector<ModelPack> found;
    for (const auto& candidate : packs()) {
        for (ModelFeature f : candidate.features) {
            if (f == feature) {
                found.push_back(candidate);
                // Stops at the first hit so that a pack is listed once.
                break;
            }
        }
    }
    return found;
}

}  // namespace ModelCatalog

std::vector<std::string> modelFileCandidates(std::string_view name) {
    // Order is preference: a caller trying the names in turn meets the compiled file before the
    // package. "clap_vocab.json" has no stem and yields only itself.
    if (auto stem = packageStem(name)) return {*stem + std::string(ModelLocator::compiledExtension), std::string(name)};
    return {std::string(name)};
}

std::optional<std::string> modelCompileCache(std::string_view name) {
    // Only the file name of the cache path is kept, so an empty folder is enough here.
    if (auto stem = packageStem(name))
        return ModelLocator::compiledCache(*stem, std::filesystem::path()).filename().string();
    return std::nullopt;
}

}  // namespace velk
