// The listening model's checkpoint as the model runtime loads it.

#include "VelkCore/Features/Audio/ML/HubPackLayout.hpp"

#include <nlohmann/json.hpp>

#include <system_error>

#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// The inputs and outputs the program feeds and reads, as the runtime's
// io.json reader wants them; the rest names the checkpoint it was made from.
std::string clapHubIO(const HubPack& pack, std::string_view architecture, nlohmann::ordered_json inputs) {
    nlohmann::ordered_json io = {{"format", "hub-checkpoint"},
                                 {"architecture", architecture},
                                 {"repository", pack.repository},
                                 {"revision", pack.revision},
                                 {"inputs", std::move(inputs)},
                                 {"outputs", nlohmann::ordered_json::array({{{"name", "embedding"}}})}};
    return io.dump(2) + "\n";
}

HubPackLayout clapHubLayout(const HubPack& pack) {
    using J = nlohmann::ordered_json;
    const J mel = J::array({{{"name", "mel"}, {"type", "float32"}, {"shape", {1, 1, 1001, 64}}}});
    const J tokens = J::array({{{"name", "input_ids"}, {"type", "int32"}, {"shape", {1, 48}}},
                               {{"name", "attention_mask"}, {"type", "int32"}, {"shape", {1, 48}}}});
    HubPackLayout layout;
    layout.placements = {
        {"CLAPAudio.ptpackage/config.json", "config.json"},
        {"CLAPAudio.ptpackage/preprocessor_config.json", "preprocessor_config.json"},
        {"CLAPAudio.ptpackage/model.safetensors", "model.safetensors"},
        {"CLAPText.ptpackage/config.json", "config.json"},
        {"CLAPText.ptpackage/model.safetensors", "model.safetensors"},
        {"clap_vocab.json", "vocab.json"},
        {"clap_merges.txt", "merges.txt"},
    };
    layout.written = {
        {"CLAPAudio.ptpackage/io.json", clapHubIO(pack, "clap-htsat-audio", mel)},
        {"CLAPText.ptpackage/io.json", clapHubIO(pack, "clap-roberta-text", tokens)},
    };
    return layout;
}

void linkOrCopyHubFile(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    fs::create_hard_link(source, destination, ec);
    if (!ec) return;
    // Some file systems cannot link (and a file may sit on another volume).
    fs::copy_file(source, destination, fs::copy_options::none);
}

}  // namespace

std::optional<HubPackLayout> HubPackLayout::of(const HubPack& pack) {
    if (pack.packID == "clap") return clapHubLayout(pack);
    return std::nullopt;
}

void HubPackLayout::layOut(const fs::path& staging,
                           const std::function<fs::path(std::string_view source)>& downloaded) const {
    auto folderFor = [&](const std::string& destination) {
        const fs::path parent = (staging / destination).parent_path();
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) throw PosixError("mkdir", ec.value());
    };
    for (const auto& placement : placements) {
        folderFor(placement.destination);
        linkOrCopyHubFile(downloaded(placement.source), staging / placement.destination);
    }
    for (const auto& file : written) {
        folderFor(file.destination);
        FileBytes::writeAtomically(staging / file.destination, file.content);
    }
}

}  // namespace velk
