// The CLAP checkpoint's loading: the architecture io.json names picks the
// encoder (ClapTextEncoder.cpp, ClapAudioEncoder.cpp; what they share in
// ClapLayers.hpp).

#include "VelkTorch/Clap/ClapModels.hpp"

#include <torch/torch.h>

#include <string>

#include "VelkTorch/Clap/ClapLayers.hpp"

namespace velk::clap {

std::unique_ptr<LoadedModel> loadCheckpoint(const fs::path& package, const std::string& architecture, const ModelIO& io) {
    c10::InferenceMode inference;
    try {
        if (architecture == "clap-htsat-audio") return makeAudioModel(package, io);
        if (architecture == "clap-roberta-text") return makeTextModel(package, io);
    } catch (const c10::Error& error) {
        // libtorch's own message runs on with its source lines and stack.
        const std::string text = error.what_without_backtrace();
        fail(text.substr(0, text.find('\n')));
    }
    fail("io.json names the architecture \"" + architecture + "\", which this version cannot run");
}

}  // namespace velk::clap
