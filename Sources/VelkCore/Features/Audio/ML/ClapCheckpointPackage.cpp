/*
 * Turns a downloaded checkpoint folder into the two model packages and the tokenizer files of a
 * models folder. Files are hard-linked where possible and copied otherwise, then an io.json
 * describing inputs and outputs is written into each package. Failures surface as
 * std::runtime_error naming the file concerned.
 */
#include "VelkCore/Features/Audio/ML/ClapCheckpointPackage.hpp"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Audio/ML/ModelRuntime.hpp"

namespace velk::ClapCheckpointPackage {

namespace fs = std::filesystem;

namespace {

// The explicit json::array keeps the single output a list; a bare brace list of string-led pairs
// would become an object.
std::string ioJson(std::string_view architecture, const nlohmann::json& inputs) {
    nlohmann::json io = {
        {"format", std::string(hubCheckpointFormat)},
        {"architecture", std::string(architecture)},
        {"repository", std::string(repository)},
        {"revision", std::string(revision)},
        {"inputs", inputs},
        {"outputs", nlohmann::json::array({{{"name", "embedding"}}})},
    };
    return io.dump(2) + "\n";
}

// Messages carry the bare file name without its folder, as in "io.json could not be written: No
// space left on device".
[[noreturn]] void fail(const fs::path& file, const std::string& why, const std::error_code& ec) {
    throw std::runtime_error(file.filename().string() + " " + why + ": " + ec.message());
}

void writeText(const fs::path& file, const std::string& text) {
    const fs::path temporary = file.string() + ".partial";
    {
        // Written beside the target and renamed into place, so a reader of the final name does not
        // meet half a file. The inner block closes the stream before the rename, and the flush
        // check also catches a failed open.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) throw std::runtime_error(file.filename().string() + " could not be written");
    }
    std::error_code ec;
    fs::rename(temporary, file, ec);
    if (ec) fail(file, "could not be written", ec);
}

// A hard link of `from` at `to`, or a copy where the folders allow no link.
void place(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) throw std::runtime_error(from.filename().string() + " is missing from the checkpoint");
    // Linking fails when the target name exists, so an earlier install's file goes first. Its
    // error is ignored because the link or copy below reports what matters.
    fs::remove(to, ec);
    ec.clear();
    fs::create_hard_link(from, to, ec);
    if (!ec) return;
    ec.clear();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) fail(to, "could not be copied", ec);
}

}  // namespace

// These are the files install reads from the checkpoint; keep the two in step.
std::vector<std::string> checkpointFiles() {
    return {"config.json", "preprocessor_config.json", "model.safetensors", "vocab.json", "merges.txt"};
}

std::string audioIOJson() {
    return ioJson(audioArchitecture,
                  nlohmann::json::array({{{"name", "mel"}, {"type", "float32"}, {"shape", {1, 1, 1001, 64}}}}));
}

std::string textIOJson() {
    // The names, int32 type and 48 tokens must match the arrays ClapTextEncoder::embed passes.
    return ioJson(textArchitecture, nlohmann::json::array({
                                        {{"name", "input_ids"}, {"type", "int32"}, {"shape", {1, 48}}},
                                        {{"name", "attention_mask"}, {"type", "int32"}, {"shape", {1, 48}}},
                                    }));
}

void install(const fs::path& checkpoint, const fs::path& modelsFolder) {
    const fs::path audio = modelsFolder / "CLAPAudio.ptpackage";
    const fs::path text = modelsFolder / "CLAPText.ptpackage";
    for (const auto& folder : {audio, text}) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) fail(folder, "could not be made", ec);
    }
    // The weights first and io.json last: a package is complete once its
    // io.json is there.
    place(checkpoint / "model.safetensors", audio / "model.safetensors");
    // Linked from the audio package, not the checkpoint: if the checkpoint lies on another volume,
    // the weights are copied once and both packages can still share them.
    place(audio / "model.safetensors", text / "model.safetensors");
    place(checkpoint / "config.json", audio / "config.json");
    place(checkpoint / "config.json", text / "config.json");
    place(checkpoint / "preprocessor_config.json", audio / "preprocessor_config.json");
    place(checkpoint / "vocab.json", modelsFolder / "clap_vocab.json");
    place(checkpoint / "merges.txt", modelsFolder / "clap_merges.txt");
    writeText(audio / "io.json", audioIOJson());
    writeText(text / "io.json", textIOJson());
}

}  // namespace velk::ClapCheckpointPackage
