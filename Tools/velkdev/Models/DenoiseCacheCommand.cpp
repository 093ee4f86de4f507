// velkdev denoise-cache SOURCE... [--dir DIR] [--identity]: each source's
// noise-reduced copy from the cache, rendered when it is missing or stale.
#include <nlohmann/json.hpp>

#include <optional>

#include "Command.hpp"
#include "ModelsFolderReady.hpp"
#include "VelkCore/Features/Audio/Denoise/DeepFilterNet.hpp"
#include "VelkCore/Features/Audio/Denoise/DenoiseCache.hpp"

namespace {

// Sorts the arguments into sources and options by hand, then asks one cache for each source's copy
// in turn.
int runDenoiseCache(const velkdev::Args& args) {
    velkdev::finishInterruptedModelInstall();
    velkdev::Args sources;
    std::optional<std::string> folder;
    bool identity = false;
    // Options may stand anywhere among the sources, and they apply to all of them, as rendering
    // starts only after this loop. A repeated --dir keeps the last folder.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--identity") {
            identity = true;
        } else if (args[i] == "--dir") {
            // Thrown inside single, so the error is handled as a command result, before any source
            // is rendered.
            if (i + 1 >= args.size()) return velkdev::single([]() -> velkdev::Json { throw std::runtime_error("--dir needs a value."); });
            // Steps past the value so that the folder is not also taken for a source.
            folder = args[++i];
        } else {
            sources.push_back(args[i]);
        }
    }
    const velk::DenoiseCache cache = folder ? velk::DenoiseCache{*folder} : velk::DenoiseCache::standard();
    // Stays empty without --identity, and render is then handed the empty function.
    std::function<std::shared_ptr<velk::DeepFilterNet>()> load;
    if (identity) {
        load = [] { return std::make_shared<velk::DeepFilterNet>(velk::makeConstantDeepFilterModel(1.0f, 1.0f)); };
    }
    return velkdev::forEachInput(sources, [&](const std::string& source) {
        // Must be asked before render: afterwards the copy exists, and a fresh rendering would
        // also look reused.
        const bool reused = cache.existing(source).has_value();
        const auto copy = cache.render(source, {}, {}, load);
        return velkdev::Json{{"source", source}, {"copy", copy.string()}, {"reused", reused}};
    });
}

VELKDEV_COMMAND("denoise-cache", "SOURCE... [--dir DIR] [--identity]",
                "each source's noise-reduced copy in the cache (the data folder's \"Denoised\", or DIR), rendered when "
                "missing: source, copy, reused",
                runDenoiseCache);

}  // namespace
