/*
 * Supplies the language pack in three forms that have to agree: the catalogue entry, the pinned
 * list of hub files, and the layout that puts those files into one package folder. The catalogue
 * and the layout both take the folder's name from LocalLanguageModel, so what is laid out is what
 * the catalogue lists. The layout also writes the repository and revision of the pack it is given
 * into io.json.
 */
#include "VelkCore/Features/Audio/ML/Packs/LanguagePack.hpp"

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Audio/ML/Packs/HubPack.hpp"
#include "VelkCore/Features/Audio/ML/Packs/HubPackLayout.hpp"
#include "VelkCore/Features/Search/Sentences/Language/LocalLanguageModel.hpp"

namespace velk {

const ModelPack& LanguagePack::pack() {
    // The feature list is empty, so ModelCatalog::packsFor finds this pack for no feature; it is
    // reached by its id or its file name.
    static const ModelPack made{"language",
                                "Language model",
                                "Writes short captions for searches that describe a sound, and suggests names for new "
                                "collections. Runs on this computer; nothing is sent anywhere.",
                                {LocalLanguageModel::packageName},
                                {},
                                false,
                                "SmolLM2-1.7B-Instruct (Apache 2.0)"};
    return made;
}

// The id must stay equal to the catalogue's, since HubPack::entry looks up files and license by
// it. A new revision needs new sizes and digests along with it.
HubPack LanguagePack::hubPack() {
    // Sizes and digests of the files the hub serves at the pinned revision
    // (the weights' digest is also the hub's own LFS etag).
    return HubPack{
            "language",
            repository,
            revision,
            {
                    {"config.json", 908, "994f50b16abb4ae00880baefe03c10260b5bd608d2bf586f7056ca05a534feea"},
                    {"generation_config.json", 132, "87b916edaaab66b3899b9d0dd0752727dff6666686da0504d89ae0a6e055a013"},
                    {"merges.txt", 466391, "0b54e8aa4e53d5383e2e4bc635a56b43f9647f7b13832d5d9ecd8f82dac4f510"},
                    {"model.safetensors", 3422777952, "f55217be716b6a997b97b9d8d7eb6fad02e00858f5010ec24f64603c3a98a0e8"},
                    {"special_tokens_map.json", 655, "2b7379f3ae813529281a5c602bc5a11c1d4e0a99107aaa597fe936c1e813ca52"},
                    {"tokenizer.json", 2104556, "9ca9acddb6525a194ec8ac7a87f24fbba7232a9a15ffa1af0c1224fcd888e47c"},
                    {"tokenizer_config.json", 3764, "4ec77d44f62efeb38d7e044a1db318f6a939438425312dfa333b8382dbad98df"},
                    {"vocab.json", 800662, "82b84012e3add4d01d12ba14442026e49b8cbbaead1f79ecf3d919784f82dc79"},
            }};
}

HubPackLayout LanguagePack::layout(const HubPack& hub) {
    const std::string folder = std::string(LocalLanguageModel::packageName) + "/";
    HubPackLayout made;
    // "config.json" lands at "<packageName>/config.json"; the source keeps its bare hub name.
    for (const auto& file : hub.files) made.placements.push_back({folder + file.name, file.name});
    // Repository and revision come from `hub`, not from the constants, so a checkpoint served
    // elsewhere is recorded as itself.
    made.written.push_back({folder + "io.json", ioJSON(hub.repository, hub.revision)});
    return made;
}

std::string LanguagePack::ioJSON() { return ioJSON(repository, revision); }

std::string LanguagePack::ioJSON(const std::string& repository, const std::string& revision) {
    // The json object sorts its keys, so the text begins with "architecture" whatever the order
    // here.
    nlohmann::json io{{"format", "hub-checkpoint"},
                      {"architecture", "llama-decoder"},
                      {"repository", repository},
                      {"revision", revision}};
    return io.dump(2) + "\n";
}

}  // namespace velk
