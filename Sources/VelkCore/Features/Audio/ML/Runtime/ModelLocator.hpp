#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"

namespace velk {

struct ModelLaunchGuard;

// Called with a freshly loaded model before it is handed out; throws to
// reject it with these compute units.
using ModelWarmUp = std::function<void(LoadedModel&)>;

// How a successful load went, for diagnostics.
struct ModelLoadOutcome {
    std::filesystem::path location;  // the search location that loaded
    bool compiled = false;           // this load compiled a package
    MLComputeUnits computeUnits = MLComputeUnits::cpuOnly;  // the setting that loaded
};

// The one place models are found, compiled and loaded. A model called <name>
// is a compiled folder "<name>.ptc" or a package "<name>.ptpackage"; packages
// compile once into "<name>-compiled.ptc" in the models folder, except a
// published checkpoint's, which is read where it is. Every
// operation may be called from any thread.
namespace ModelLocator {

inline constexpr std::string_view compiledExtension = ".ptc";
inline constexpr std::string_view packageExtension = ".ptpackage";

// $TESSMERE_MODELS_DIR when set and not empty, else
// $XDG_DATA_HOME/Tessmere/Models (~/.local/share when unset); created with
// its parents on every call. Throws FolderError.
std::filesystem::path modelsDirectory();
// Why modelsDirectory() cannot give a folder now (a TESSMERE_MODELS_DIR that
// is a file, lies under one or is too long), as a sentence naming the path;
// nothing when it can.
std::optional<std::string> modelsFolderProblem();

// The resource folder's "<name>.ptc" and "<name>.ptpackage", then the models
// folder's, whether or not they exist; a folder that cannot be had is left out.
std::vector<std::filesystem::path> searchLocations(std::string_view name);
bool exists(std::string_view name);
// A side file ("clap_vocab.json") in the resource folder, else in the models folder.
std::optional<std::filesystem::path> resource(std::string_view fileName);

// Whether loading `name` now would first compile it.
bool willCompile(std::string_view name);

// Loads the first usable location of `name` from the models folder's cache,
// with the standard launch guard. Throws ModelLoadError, or FolderError when
// the models folder cannot be made.
std::unique_ptr<LoadedModel> load(const std::string& name, MLComputeUnits computeUnits,
                                  const ModelWarmUp& warmUp = {}, ModelRuntime& runtime = ModelRuntime::torch(),
                                  ModelLoadOutcome* outcome = nullptr);

// The same with everything given. Throws ModelLoadError.
std::unique_ptr<LoadedModel> load(const std::string& name, const std::vector<std::filesystem::path>& candidates,
                                  const std::filesystem::path& cacheFolder, const ModelLaunchGuard* launchGuard,
                                  MLComputeUnits computeUnits, const ModelWarmUp& warmUp,
                                  ModelRuntime& runtime = ModelRuntime::torch(), ModelLoadOutcome* outcome = nullptr);

// One more independent instance of an available model for parallel work;
// nothing on any failure. No guard, warm-up, fallback or log.
std::unique_ptr<LoadedModel> loadSibling(const std::string& name, MLComputeUnits computeUnits,
                                         ModelRuntime& runtime = ModelRuntime::torch());

// The names loaded successfully since the process started.
std::set<std::string> loadedModels();

// "<name>-compiled.ptc" in `folder`, or in the models folder (throws FolderError).
std::filesystem::path compiledCache(std::string_view name, const std::optional<std::filesystem::path>& folder);
// A package whose cache is missing or older than the package.
bool needsCompiling(const std::filesystem::path& source, const std::filesystem::path& cached);
// The compiled location to load: a ".ptc" or a checkpoint's package as it
// is, else the package's cache entry, compiled first when stale or when
// `force` is set.
std::filesystem::path compiledURL(std::string_view name, const std::filesystem::path& source,
                                  const std::filesystem::path& cacheFolder, bool force, ModelRuntime& runtime,
                                  bool* compiled = nullptr);

}  // namespace ModelLocator

}  // namespace velk
