/*
 * Scripts a pack source and wires it into a host, so that a test decides when fetches, installs
 * and removals finish and how they end. Answers, refusals and scripts set by the test meet the
 * coordinator's calls in fields guarded by lock_, since the two may run on different threads. Held
 * calls wait on changed_ until release() sets released_, one flag shared by all three kinds of
 * hold. Arrange a hold before starting the work it should catch.
 */
#include "ModelPacksDoubles.hpp"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "TestSupport/QueuePump.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelInstallError.hpp"

namespace velk::test {

namespace {

void writePackFile(const std::filesystem::path& path) {
    if (path.extension() == ".ptpackage" || path.extension() == ".ptc") {
        std::filesystem::create_directories(path);
        std::ofstream(path / "model.pt") << "weights";
        std::ofstream(path / "io.json") << "{}";
    } else {
        std::ofstream(path) << "data";
    }
}

}  // namespace

ModelManifest ScriptedPackSource::fetchManifest(const CancelToken* cancel) {
    std::unique_lock guard(lock_);
    // Counted before the hold, so a cancelled or refused fetch counts too.
    ++fetches_;
    while (holdFetches_ && !released_) {
        if (cancel && cancel->isCancelled()) throw CancellationError();
        // Nothing signals changed_ when a token is cancelled, so the wait wakes every 2 ms to look
        // at it.
        changed_.wait_for(guard, std::chrono::milliseconds(2));
    }
    // A refusal wins over a stored list until answer() clears it. It runs with lock_ held, so it
    // must not call back into this source.
    if (refusal_) refusal_();
    if (!manifest_) throw ModelInstallError(ModelInstallError::Case::listUnavailable);
    return *manifest_;
}

void ScriptedPackSource::install(const ModelPack& pack, const ModelManifest::Entry& entry, const Progress& progress,
                                 const CancelToken* cancel) {
    InstallScript script = InstallScript::installs;
    {
        std::unique_lock guard(lock_);
        started_.push_back(pack.id);
        if (const auto found = scripts_.find(pack.id); found != scripts_.end()) script = found->second;
        // script() leaves released_ alone, so after an earlier release() this install goes
        // straight through unless a new hold has reset the flag.
        if (script == InstallScript::waitsForRelease) {
            ++holding_;
            // The live install polls its token between reads; so does this one.
            while (!released_ && !(cancel && cancel->isCancelled()))
                changed_.wait_for(guard, std::chrono::milliseconds(2));
            --holding_;
        }
    }
    // The wait above ends on release or on cancellation; this check comes before any file is
    // placed.
    checkCancelled(cancel);
    // An entry of 1000 bytes reports 500 of 1000, and a failing script has reported this much
    // before it throws.
    progress(DownloadProgress<ModelInstallPhase>{ModelInstallPhase::downloading, entry.size / 2, entry.size});
    if (script == InstallScript::fails) throw ModelInstallError(ModelInstallError::Case::checksumMismatch);
    for (const auto& name : pack.files) placing ? placing(models_ / name) : writePackFile(models_ / name);
    // The version is recorded last, so a throw from placing leaves no record of this install.
    const std::lock_guard record(ModelStore::recordLock());
    store().record(pack.id, entry.version);
}

ModelStore ScriptedPackSource::store() { return ModelStore::standard(); }

void ScriptedPackSource::copyIn(const ModelPack& pack) {
    std::filesystem::create_directories(models_);
    for (const auto& name : pack.files) writePackFile(models_ / name);
}

void ScriptedPackSource::holdRemovals() {
    const std::lock_guard guard(lock_);
    holdRemovals_ = true;
    released_ = false;
}

void ScriptedPackSource::remove(const ModelPack& pack) {
    {
        std::unique_lock guard(lock_);
        if (holdRemovals_) {
            ++holding_;
            // A removal has no token to poll, so only release() ends this wait.
            changed_.wait(guard, [this] { return released_; });
            --holding_;
        }
    }
    if (!removalLeavesFiles) return ModelPackSource::remove(pack);
    std::filesystem::remove_all(models_ / pack.files.front());
    // With files a, b and c, a is deleted and the error names b and c.
    throw ModelRemovalError::filesRemain({pack.files.begin() + 1, pack.files.end()});
}

void ScriptedPackSource::answer(ModelManifest manifest) {
    const std::lock_guard guard(lock_);
    manifest_ = std::move(manifest);
    refusal_ = nullptr;
}

void ScriptedPackSource::refuse(std::function<void()> thrower) {
    const std::lock_guard guard(lock_);
    refusal_ = std::move(thrower);
}

void ScriptedPackSource::holdFetches() {
    const std::lock_guard guard(lock_);
    holdFetches_ = true;
    released_ = false;
}

void ScriptedPackSource::script(const std::string& pack, InstallScript script) {
    const std::lock_guard guard(lock_);
    scripts_[pack] = script;
}

void ScriptedPackSource::release() {
    const std::lock_guard guard(lock_);
    released_ = true;
    changed_.notify_all();
}

int ScriptedPackSource::fetches() const {
    const std::lock_guard guard(lock_);
    return fetches_;
}

std::vector<std::string> ScriptedPackSource::started() const {
    const std::lock_guard guard(lock_);
    return started_;
}

bool ScriptedPackSource::isHolding() const {
    const std::lock_guard guard(lock_);
    return holding_ > 0;
}

ModelPacksTestHost::ModelPacksTestHost()
    : modelsFolder("TESSMERE_MODELS_DIR", (dir.path() / "Models").c_str()),
      source(std::make_shared<ScriptedPackSource>(dir.path() / "Models")) {
    // The lambda holds its own shared pointer to the source, not a reference to the host.
    state_.openStore = [source = source] { return source->store(); };
    packs_ = std::make_unique<ModelPacksCoordinator>(*this);
}

ModelPacksTestHost::~ModelPacksTestHost() {
    // Held work is let go first, then the coordinator is destroyed while the host it refers to is
    // still whole.
    source->release();
    packs_.reset();
}

bool ModelPacksTestHost::pumpUntil(const std::function<bool()>& done) {
    // The language model's read ahead runs below everything else and takes
    // as long as a busy machine makes it: the wait gives up only on a stall.
    return test::pumpUntil(queue_, done);
}

ModelManifest::Entry entryFor(const std::string& pack, std::int64_t size, std::string version) {
    ModelManifest::Entry entry;
    entry.id = pack;
    entry.version = std::move(version);
    entry.size = size;
    // A SHA-256 digest is 64 hex digits long; the scripted install never compares it.
    entry.sha256 = std::string(64, 'a');
    entry.url = "http://127.0.0.1/" + pack + ".zip";
    return entry;
}

ModelManifest listOf(std::vector<ModelManifest::Entry> entries) {
    ModelManifest manifest;
    manifest.entries = std::move(entries);
    return manifest;
}

const ModelPack& catalogPack(const std::string& id) {
    for (const auto& pack : ModelCatalog::packs())
        if (pack.id == id) return pack;
    throw std::logic_error("no pack " + id);
}

}  // namespace velk::test
