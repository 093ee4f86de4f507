// Compiling packages into the cache and loading models under the launch guard.

#include <malloc.h>

#include <mutex>
#include <optional>
#include <system_error>

#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"
#include "VelkCore/Support/Concurrency/LeavableRun.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk::ModelLocator {

namespace fs = std::filesystem;

namespace {

// loadedLock protects only the set of names and is held briefly. compileLock is held through a
// whole compile, so the two are separate and loadedModels() never waits for one.
struct State {
    std::mutex loadedLock;
    std::set<std::string> loaded;
    std::mutex compileLock;
};

State& state() {
    static State* shared = new State();  // loads may still run while the process exits
    return *shared;
}

bool isCompiledModel(const fs::path& source) { return source.extension() == compiledExtension; }

// A package of a published checkpoint is loaded as it is: its cache entry
// would only hold links to the same files, and a read-only models folder
// could not hold even those.
bool readsInPlace(const fs::path& source) {
    // A compiled folder is told by its extension alone, so its io.json is not read here.
    if (isCompiledModel(source)) return true;
    try {
        return checkpointArchitecture(source / "io.json").has_value();
    } catch (const std::exception&) {
        return false;  // the compile reports what is wrong with it
    }
}

// The item's own date; the most distant past when unreadable.
fs::file_time_type modifiedOrPast(const fs::path& path) {
    std::error_code ec;
    auto time = fs::last_write_time(path, ec);
    // The minimum makes an unreadable cache entry look older than its package, which leads to a
    // new compile. An unreadable package is never newer than its cache, so the existing entry is
    // used.
    return ec ? fs::file_time_type::min() : time;
}

// A ModelLoadError keeps its own case and value; wrapping it again would turn it into "failed" and
// repeat the opening words of its sentence.
ModelLoadError asLoadError(const std::exception& error) {
    if (auto* loadError = dynamic_cast<const ModelLoadError*>(&error)) return *loadError;
    return ModelLoadError::failed(error.what());
}

// Moves a freshly compiled model into the cache, over an older entry.
void moveIntoCache(const fs::path& temporary, const fs::path& cache) {
    try {
        AtomicFileReplace::moveNoReplace(temporary, cache);
    } catch (const PosixError& error) {
        // Only an entry already in place leads to the replace. Other errors, such as a full disk
        // or missing rights, go on to the caller, which cleans up.
        if (error.code() != EEXIST && error.code() != ENOTEMPTY) throw;
        AtomicFileReplace::replaceItem(cache, temporary);
    }
}

// A request for cpuAndGPU gives cpuAndGPU and then cpuOnly, while cpuOnly gives a single try, so
// the same setting is not tried twice.
std::vector<MLComputeUnits> unitsToTry(MLComputeUnits requested) {
    if (requested == MLComputeUnits::cpuOnly) return {MLComputeUnits::cpuOnly};
    return {requested, MLComputeUnits::cpuOnly};
}

}  // namespace

fs::path compiledCache(std::string_view name, const std::optional<fs::path>& folder) {
    // Without a folder this goes through modelsDirectory(), which creates the folder and may
    // throw.
    const fs::path base = folder ? *folder : modelsDirectory();
    return base / (std::string(name) + "-compiled" + std::string(compiledExtension));
}

bool needsCompiling(const fs::path& source, const fs::path& cached) {
    if (readsInPlace(source)) return false;
    std::error_code ec;
    if (!fs::exists(cached, ec)) return true;
    // Equal times count as up to date; only a package strictly newer than its entry is compiled
    // again.
    return modifiedOrPast(cached) < modifiedOrPast(source);
}

fs::path compiledURL(std::string_view name, const fs::path& source, const fs::path& cacheFolder, bool force,
                     ModelRuntime& runtime, bool* compiled) {
    if (readsInPlace(source)) return source;
    // Taken before the staleness check, so of two threads asking for the same package the second
    // waits and then finds the first one's entry instead of compiling again.
    std::lock_guard guard(state().compileLock);
    const fs::path cache = compiledCache(name, cacheFolder);
    if (force || needsCompiling(source, cache)) {
        // Compiling goes to a temporary name inside the cache folder, so an unfinished model never
        // stands under the name that loads look for, and the final move stays within one folder.
        const fs::path temporary = cacheFolder / AtomicFileReplace::temporaryName();
        try {
            runtime.compile(source, temporary);
            moveIntoCache(temporary, cache);
        } catch (...) {
            std::error_code ec;
            // The error_code form cannot throw for a failed removal, so the compile's own
            // exception is the one that reaches the caller.
            fs::remove_all(temporary, ec);
            throw;
        }
        // Only ever set to true, so the caller must start it at false; in exchange the flag adds
        // up over the two calls load() may make.
        if (compiled) *compiled = true;
    }
    return cache;
}

std::unique_ptr<LoadedModel> load(const std::string& name, MLComputeUnits computeUnits, const ModelWarmUp& warmUp,
                                  ModelRuntime& runtime, ModelLoadOutcome* outcome) {
    std::vector<fs::path> candidates;
    for (const auto& location : searchLocations(name)) {
        std::error_code ec;
        // Filtering here keeps absent locations from replacing the error of one that was really
        // tried.
        if (fs::exists(location, ec)) candidates.push_back(location);
    }
    if (candidates.empty()) throw ModelLoadError::notFound(name);
    // Left outside any try: without a cache folder the FolderError goes to the caller as it is.
    const fs::path cacheFolder = modelsDirectory();
    std::optional<ModelLaunchGuard> guard;
    try {
        guard = ModelLaunchGuard::standard();
    } catch (const std::exception& error) {
        Log::goingPast(Log::models(), "No launch guard folder; the load runs unguarded", error);
    }
    return load(name, candidates, cacheFolder, guard ? &*guard : nullptr, computeUnits, warmUp, runtime, outcome);
}

std::unique_ptr<LoadedModel> load(const std::string& name, const std::vector<fs::path>& candidates,
                                  const fs::path& cacheFolder, const ModelLaunchGuard* launchGuard,
                                  MLComputeUnits computeUnits, const ModelWarmUp& warmUp, ModelRuntime& runtime,
                                  ModelLoadOutcome* outcome) {
    const Logger& log = Log::models();
    // Asked once before the loop, because begin() writes this session's marker over the old one,
    // and after that isSkipped() would answer false.
    if (launchGuard && launchGuard->isSkipped(name)) {
        log.error(name + " skipped: the app closed while loading it last time");
        throw ModelLoadError::skippedAfterCrash(name);
    }
    // Stands only when there are no candidates, since any failed attempt replaces it.
    ModelLoadError lastError = ModelLoadError::notFound(name);
    for (const auto& candidate : candidates) {
        // The marker names this candidate, so a later launch compares the time of the very file
        // that was being opened.
        if (launchGuard) launchGuard->begin(name, candidate);
        // The module's opening and the weights' reading cannot be stopped: a
        // process that ends meanwhile without waiting did not crash in the
        // load, so its marker goes.
        const UnstoppableStep loading([guard = launchGuard ? std::optional(*launchGuard) : std::nullopt, name] {
            if (guard) guard->end(name);
        });
        // Each candidate goes through its compute units before the next one is touched. Two
        // candidates with cpuAndGPU make up to four attempts, and the error thrown at the end is
        // the last one's.
        for (MLComputeUnits units : unitsToTry(computeUnits)) {
            bool compiled = false;
            std::unique_ptr<LoadedModel> model;
            try {
                const fs::path location = compiledURL(name, candidate, cacheFolder, false, runtime, &compiled);
                try {
                    model = runtime.load(location, units);
                } catch (const std::exception&) {
                    // When the location is the candidate itself there is no cache entry to
                    // rebuild, so the failure counts at once.
                    if (location == candidate) throw;
                    log.error(name + " compiled copy unreadable, compiling again");
                    // force is needed because the entry may look fresh by its date and still be
                    // unreadable. A second failure leaves the inner handler and is recorded below.
                    const fs::path fresh = compiledURL(name, candidate, cacheFolder, true, runtime, &compiled);
                    model = runtime.load(fresh, units);
                }
                if (warmUp) {
                    // Runs inside the same try, so a model that loads but throws on its first
                    // input is rejected like one that does not load.
                    warmUp(*model);
                    // The warm-up's temporaries are freed by now: their pages go back to
                    // the system, not kept for a prediction that may come much later.
                    ::malloc_trim(0);
                }
            } catch (const std::exception& error) {
                lastError = asLoadError(error);
                // Goes on to the next compute units, or past the inner loop when none are left;
                // the rejected model is freed as its pointer leaves scope.
                continue;
            } catch (...) {
                lastError = ModelLoadError::failed("the model could not be used");
                continue;
            }
            {
                std::lock_guard guard(state().loadedLock);
                state().loaded.insert(name);
            }
            log.info("Loaded " + name + (units == computeUnits ? "" : " on the CPU"));
            // Removed only after the warm-up, so a crash during that is also laid to this model.
            if (launchGuard) launchGuard->end(name);
            // location is the candidate that was asked for, not the cache entry it may have been
            // read from.
            if (outcome) *outcome = ModelLoadOutcome{candidate, compiled, units};
            return model;
        }
        // Failing by exception is not a crash, so the marker goes and the model may be tried again
        // at the next start.
        if (launchGuard) launchGuard->end(name);
    }
    log.error(name + " failed to load");
    throw lastError;
}

std::unique_ptr<LoadedModel> loadSibling(const std::string& name, MLComputeUnits computeUnits,
                                         ModelRuntime& runtime) {
    try {
        for (const auto& location : searchLocations(name)) {
            std::error_code ec;
            // Only the first existing location is tried; if it fails, the result is nothing,
            // without a look at the later ones.
            if (!fs::exists(location, ec)) continue;
            const fs::path compiled = compiledURL(name, location, modelsDirectory(), false, runtime);
            return runtime.load(compiled, computeUnits);
        }
    } catch (const std::exception& error) {
        // A sibling is an extra: its caller goes on with the models it has.
        Log::goingPast(Log::models(), "A sibling model could not be loaded", error);
    }
    return nullptr;
}

std::set<std::string> loadedModels() {
    // The set is copied while the lock is held, so the caller's copy does not change under it.
    std::lock_guard guard(state().loadedLock);
    return state().loaded;
}

bool willCompile(std::string_view name) {
    for (const auto& location : searchLocations(name)) {
        std::error_code ec;
        if (!fs::exists(location, ec)) continue;
        try {
            // Answers for the first existing location, the one load() starts with. It does not
            // foresee a forced compile or a fallback to a later candidate.
            return needsCompiling(location, compiledCache(name, std::nullopt));
        } catch (const std::exception& error) {
            Log::goingPast(Log::models(), "Whether a model needs compiling could not be told; assumed not", error);
            return false;
        }
    }
    return false;
}

}  // namespace velk::ModelLocator
