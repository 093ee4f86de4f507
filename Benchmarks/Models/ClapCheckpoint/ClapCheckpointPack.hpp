#pragma once

// The real CLAP pack, laid out once per run from the network test's cache
// (VelkClapCheckpointTests downloads it), for the benchmarks that run it.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ClapCheckpointPackage.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapTextEncoder.hpp"

namespace velk::bench {

inline std::filesystem::path clapCheckpoint() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::filesystem::path base =
        xdg && *xdg ? std::filesystem::path(xdg) : std::filesystem::path(home ? home : "/tmp") / ".cache";
    return base / "tessmere-tests" / "hub" / "laion--clap-htsat-fused" / std::string(ClapCheckpointPackage::revision);
}

// The pack laid out in a folder of this run, the environment pointing at it.
struct ClapPack {
    TempFolder folder;
    ClapPack() {
        if (!std::filesystem::exists(clapCheckpoint() / "model.safetensors")) {
            throw std::runtime_error("no checkpoint at " + clapCheckpoint().string() +
                                     ": run VelkClapCheckpointTests first");
        }
        ::setenv("TESSMERE_MODELS_DIR", (folder.path() / "models").c_str(), 1);
        ::setenv("TESSMERE_LAUNCH_GUARD_DIR", (folder.path() / "guard").c_str(), 1);
        std::filesystem::create_directories(folder.path() / "models");
        ClapCheckpointPackage::install(clapCheckpoint(), folder.path() / "models");
    }
};

inline ClapPack& clapPack() {
    static ClapPack* shared = new ClapPack();
    return *shared;
}

struct ClapModels {
    std::shared_ptr<ClapEmbedder> audio;
    std::shared_ptr<ClapTextEncoder> text;
};

inline ClapModels& clapModels() {
    static ClapModels* shared = [] {
        clapPack();
        // Brought in now: a load alone only checks the pack, and the first
        // prediction of a timed loop would carry the model's load.
        auto models = new ClapModels{ClapEmbedder::load(), ClapTextEncoder::load()};
        (void)models->audio->pool();
        (void)models->text->embed("kick drum");
        return models;
    }();
    return *shared;
}

}  // namespace velk::bench
