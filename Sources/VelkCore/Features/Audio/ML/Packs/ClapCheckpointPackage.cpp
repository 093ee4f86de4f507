/*
 * Describes how the five files of the pinned CLAP checkpoint become an audio package, a text
 * package and two tokenizer files. The pinned pack and its layout function travel together in one
 * definition, and installing from a local checkpoint folder runs that same layout with a lookup
 * into the folder. Both packages get a generated io.json naming their architecture, inputs, output
 * and the repository and revision they came from.
 */
#include "VelkCore/Features/Audio/ML/Packs/ClapCheckpointPackage.hpp"

#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"

namespace velk::ClapCheckpointPackage {

namespace fs = std::filesystem;

namespace {

std::string ioJson(std::string_view architecture, const nlohmann::json& inputs, std::string_view fromRepository,
                   std::string_view atRevision) {
    // nlohmann::json keeps object keys sorted, so the text starts with "architecture" whatever the
    // order here, and equal arguments give equal bytes.
    nlohmann::json io = {
        {"format", std::string(hubCheckpointFormat)},
        {"architecture", std::string(architecture)},
        {"repository", std::string(fromRepository)},
        {"revision", std::string(atRevision)},
        {"inputs", inputs},
        {"outputs", nlohmann::json::array({{{"name", "embedding"}}})},
    };
    // The indent and the final newline are part of the file's bytes, so changing either changes
    // every io.json written from here.
    return io.dump(2) + "\n";
}

HubPackLayout hubLayout(const HubPack& pack) {
    // Five source files fill seven places, as config.json and model.safetensors each go into both
    // packages. Sources must match names in the pack's file list.
    HubPackLayout layout;
    // The weights first (one file, linked into both packages).
    layout.placements = {
        {"CLAPAudio.ptpackage/model.safetensors", "model.safetensors"},
        {"CLAPText.ptpackage/model.safetensors", "model.safetensors"},
        {"CLAPAudio.ptpackage/config.json", "config.json"},
        {"CLAPText.ptpackage/config.json", "config.json"},
        {"CLAPAudio.ptpackage/preprocessor_config.json", "preprocessor_config.json"},
        {"clap_vocab.json", "vocab.json"},
        {"clap_merges.txt", "merges.txt"},
    };
    // Repository and revision come from the pack passed in, so io.json names the same commit as
    // the pack.
    layout.written = {
        {"CLAPAudio.ptpackage/io.json", audioIOJson(pack.repository, pack.revision)},
        {"CLAPText.ptpackage/io.json", textIOJson(pack.repository, pack.revision)},
    };
    return layout;
}

}  // namespace

// The same five names stand in the pinned file list and as sources in hubLayout; a change to one
// needs the others changed too.
std::vector<std::string> checkpointFiles() {
    return {"config.json", "preprocessor_config.json", "model.safetensors", "vocab.json", "merges.txt"};
}

std::string audioIOJson(std::string_view fromRepository, std::string_view atRevision) {
    // One input of 1 x 1 x 1001 x 64 values, 64064 floats in all.
    return ioJson(audioArchitecture,
                  nlohmann::json::array({{{"name", "mel"}, {"type", "float32"}, {"shape", {1, 1, 1001, 64}}}}),
                  fromRepository, atRevision);
}

std::string textIOJson(std::string_view fromRepository, std::string_view atRevision) {
    // Both inputs have the same shape, so each of the 48 token positions has its own mask value.
    return ioJson(textArchitecture, nlohmann::json::array({
                                        {{"name", "input_ids"}, {"type", "int32"}, {"shape", {1, 48}}},
                                        {{"name", "attention_mask"}, {"type", "int32"}, {"shape", {1, 48}}},
                                    }),
                  fromRepository, atRevision);
}

const HubPackDefinition& hubPack() {
    // Apache-2.0. Sizes and digests of the files at the pinned commit; the
    // weights are the one large file.
    static const HubPackDefinition pinned{
        HubPack{"clap",
                std::string(repository),
                std::string(revision),
                {
                    {"config.json", 5422, "b1d63489dc5061da229c23d2b11e9ca731639574449f82319fabb01da7fcf480"},
                    {"preprocessor_config.json", 537,
                     "072bdd9ba771b6d213c56f15c0f765e33192b92e481581b52271cf16c9013684"},
                    {"vocab.json", 798293, "ed19656ea1707df69134c4af35c8ceda2cc9860bf2c3495026153a133670ab5e"},
                    {"merges.txt", 456356, "fe36cab26d4f4421ed725e10a2e9ddb7f799449c603a96e7f29b5a3c82a95862"},
                    {"model.safetensors", 614496152,
                     "3f648de6d030e17494be455d323b8d191233fbae0c7ce0ba745fd21a926a63a6"},
                }},
        &hubLayout};
    return pinned;
}

// Takes repository and revision for io.json from the pinned pack, not from the folder. The links
// or copies layOut makes do not replace existing files, so the target places must be free.
void install(const fs::path& checkpoint, const fs::path& modelsFolder) {
    hubLayout(hubPack().pinned).layOut(modelsFolder, [&](std::string_view name) {
        const fs::path file = checkpoint / name;
        std::error_code ec;
        // With the error code overload, a path that cannot be examined counts as missing too, and
        // the exception names the file.
        if (!fs::is_regular_file(file, ec)) throw std::runtime_error(std::string(name) + " is missing from the checkpoint");
        return file;
    });
}

}  // namespace velk::ClapCheckpointPackage
