#include "VelkCore/Features/Search/Sentences/Language/LocalLanguageModel.hpp"

#include <atomic>
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <limits>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Audio/ML/Runtime/ModelBackend.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"
#include "VelkCore/Support/Concurrency/DelayedQueue.hpp"
#include "VelkCore/Support/Concurrency/LeavableRun.hpp"
#include "VelkCore/Features/Search/Sentences/Language/KeptInstructionsFile.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCheckpointFiles/Files/PackFileRead.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCheckpointFiles/Llama/LlamaConfig.hpp"

namespace velk {

namespace {

// A cause as the user's sentence carries it: its first line, no full stop.
std::string firstLineOf(std::string text) {
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

namespace {

using Open = LanguageDecoder* (*)(const char*, const std::function<bool()>*);

// A load told to stop. Of no std::exception kind, so the deferred load keeps
// it as no failure and the next use loads again.
struct LoadStopped {};

Open decoderEntry(const std::filesystem::path& modulePath) {
    void* handle = openModelModule(modulePath);
    // The runtime's own entry sets the module's thread policy first.
    using Backend = ModelBackend* (*)();
    if (auto backend = reinterpret_cast<Backend>(::dlsym(handle, VELK_MODEL_BACKEND_SYMBOL))) backend();
    auto open = reinterpret_cast<Open>(::dlsym(handle, VELK_LANGUAGE_DECODER_SYMBOL));
    if (!open) throw ModelLoadError::failed("the model runtime " + modulePath.filename().string() + " has no language decoder");
    return open;
}

}  // namespace

namespace {

// A kept file read beside the decoder's making: the weights' identity it
// was read for (empty when it could not be told) and its values.
struct KeptRead {
    std::vector<std::int32_t> ids;
    std::filesystem::path file;
    std::string weights;
    std::optional<std::vector<float>> values;
};

// The file of `ids` read and checked on a thread of its own; nothing when
// no thread could be had (the request's own road then reads it).
std::optional<std::future<KeptRead>> readKeptAhead(const std::filesystem::path& folder,
                                                   const std::filesystem::path& package,
                                                   const std::filesystem::path& modulePath,
                                                   const std::vector<std::int32_t>& ids,
                                                   const KeptInstructionsFile::Shape& shape) {
    try {
        return std::async(std::launch::async, [folder, package, modulePath, ids, shape] {
            KeptRead out{ids, {}, {}, std::nullopt};
            try {
                out.weights = KeptInstructionsFile::weightsIdentity(package, modulePath);
                out.file = KeptInstructionsFile::fileFor(folder, out.weights, ids);
                out.values = KeptInstructionsFile::read(out.file, out.weights, ids, shape);
            } catch (const std::exception&) {
                // The request's own road reads it again and says why.
                out.weights.clear();
            }
            return out;
        });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

}  // namespace

LocalLanguageModel::LocalLanguageModel(ChatTokenizer tokenizer, std::filesystem::path package,
                                       std::filesystem::path modulePath, SteadyClock& clock, std::int64_t layers,
                                       std::int64_t kvHeads, std::int64_t headDim)
    : tokenizer_(std::move(tokenizer)),
      package_(std::move(package)),
      modulePath_(std::move(modulePath)),
      clock_(clock),
      decoder_([this] { return loadDecoder(); }),
      layers_(layers),
      kvHeads_(kvHeads),
      headDim_(headDim) {
    try {
        keptFolder_ = LibraryLocation::cacheFolder() / "language";
    } catch (const std::exception& error) {
        Log::goingPast(Log::models(), "No cache folder; the instructions are read at every start", error);
    }
}

LocalLanguageModel::~LocalLanguageModel() {
    if (writer_.joinable()) writer_.join();
    {
        std::lock_guard guard(idleLock_);
        stopping_ = true;
    }
    idleWake_.notify_all();
    if (watcher_.joinable()) {
        watcher_.join();
        clock_.removeWaker(this);
    }
}

std::unique_ptr<LocalLanguageModel> LocalLanguageModel::open(const std::filesystem::path& package) {
    return open(package, torchModulePath());
}

std::unique_ptr<LocalLanguageModel> LocalLanguageModel::open(const std::filesystem::path& package,
                                                             const std::filesystem::path& modulePath) {
    return open(package, modulePath, SteadyClock::live());
}

std::unique_ptr<LocalLanguageModel> LocalLanguageModel::open(const std::filesystem::path& package,
                                                             const std::filesystem::path& modulePath,
                                                             SteadyClock& clock) {
    std::error_code ec;
    if (!std::filesystem::is_directory(package, ec)) throw ModelLoadError::failed(package.filename().string() + " is missing");
    // A placed pack says what it holds; a bare checkpoint folder (the tests'
    // cache) has no io.json and is read as one.
    if (std::filesystem::exists(package / "io.json", ec)) {
        std::string text;
        try {
            text = PackFileRead::read(package / "io.json", PackFileRead::maxSettingsBytes);
        } catch (const PackFileError& error) {
            throw ModelLoadError::failed(error.what());
        }
        const nlohmann::json io = nlohmann::json::parse(text, nullptr, false);
        if (io.is_discarded()) throw ModelLoadError::failed("io.json of " + package.filename().string() + " is not valid JSON");
        if (!io.is_object() || io.value("format", std::string()) != "hub-checkpoint" ||
            io.value("architecture", std::string()) != "llama-decoder")
            throw ModelLoadError::failed("io.json of " + package.filename().string() +
                                         " does not name a llama-decoder hub checkpoint");
    }
    ChatTokenizer tokenizer(package);
    llama::LlamaConfig config;
    try {
        config = llama::checkFolder(package);
    } catch (const std::exception& error) {
        // config.json's and the weight file's own sentences name the file.
        throw ModelLoadError::failed(error.what());
    }
    return std::unique_ptr<LocalLanguageModel>(new LocalLanguageModel(std::move(tokenizer), package, modulePath, clock,
                                                                      config.layers, config.kvHeads, config.headDim));
}

std::shared_ptr<LanguageDecoder> LocalLanguageModel::loadDecoder() {
    const std::filesystem::path weights = package_ / "model.safetensors";
    std::optional<ModelLaunchGuard> guard;
    try {
        guard = ModelLaunchGuard::standard();
    } catch (const std::exception& error) {
        Log::goingPast(Log::models(), "No launch guard folder; the language decoder loads unguarded", error);
    }
    std::unique_ptr<LanguageDecoder> made;
    try {
        // A decoder that took the program down while loading is not tried
        // again until the user asks or its weights change.
        if (guard && guard->isSkipped(guardName)) {
            Log::models().error(std::string(guardName) + " skipped: the app closed while loading it last time");
            throw ModelLoadError::skippedAfterCrash(guardName);
        }
        // Told to stop before it began, the load leaves no marker behind.
        if (loadStop_ && loadStop_()) throw LoadStopped{};
        if (guard) guard->begin(guardName, weights);
        try {
            // Neither the module's opening nor the one-token check can be
            // stopped: a background run's owner may leave the run inside
            // them, and a process that ends meanwhile did not crash in the
            // load, so its marker goes.
            const std::function<void()> unmark = [guard] {
                if (guard) guard->end(guardName);
            };
            Open open = nullptr;
            {
                const UnstoppableStep opening(unmark);
                open = decoderEntry(modulePath_);
            }
            made.reset(open(package_.c_str(), loadStop_ ? &loadStop_ : nullptr));
            if (!made && loadStop_ && loadStop_()) throw LoadStopped{};
            if (!made) throw ModelLoadError::failed("the language decoder could not be made");
            // Told meanwhile, the one-token check is not run either.
            if (loadStop_ && loadStop_()) throw LoadStopped{};
            const UnstoppableStep checking(unmark);
            refuseDamagedLogits(*made);
        } catch (...) {
            if (guard) guard->end(guardName);
            throw;
        }
        if (guard) guard->end(guardName);
    } catch (const ModelLoadError& error) {
        // Every failure as one sentence of its own: loadFailure() gives it.
        throw ModelLoadError::failed(error.errorCase() == ModelLoadError::Case::failed ? error.value() : error.what());
    }
    Log::models().info("Loaded the decoder of " + package_.filename().string());
    try {
        weights_ = KeptInstructionsFile::weightsIdentity(package_, modulePath_);
    } catch (const std::exception& error) {
        weights_.clear();
        Log::goingPast(Log::models(), "The weights could not be told apart; the instructions are read at every start", error);
    }
    return made;
}

LanguageDecoder& LocalLanguageModel::madeDecoder(const std::function<bool()>* stop, bool forRequests,
                                                 const std::vector<std::int32_t>* request) {
    loadStop_ = stop ? *stop : nullptr;
    struct Cleared {
        std::function<bool()>& stop;
        ~Cleared() { stop = nullptr; }
    } cleared{loadStop_};
    std::vector<std::future<KeptRead>> early;
    if (decoder_.state() != LoadState::ready) {
        readWithLoad_.clear();
        std::vector<std::vector<std::int32_t>> wanted;
        if (forRequests && !keptFolder_.empty()) {
            if (request && !request->empty()) wanted.push_back(*request);
            std::lock_guard known(knownLock_);
            for (auto i = knownKept_.rbegin(); i != knownKept_.rend(); ++i)
                if (std::find(wanted.begin(), wanted.end(), *i) == wanted.end()) wanted.push_back(*i);
        }
        if (wanted.size() > static_cast<std::size_t>(LanguageDecoder::mostKeptPrefixes))
            wanted.resize(static_cast<std::size_t>(LanguageDecoder::mostKeptPrefixes));
        for (const auto& ids : wanted)
            if (auto read = readKeptAhead(keptFolder_, package_, modulePath_, ids, {layers_, kvHeads_, headDim_}))
                early.push_back(std::move(*read));
    }
    // Kept by decoder_ until a release, which takes busy_ as the caller does.
    const std::shared_ptr<LanguageDecoder> decoder = decoder_.get();
    for (auto& reading : early) {
        KeptRead read = reading.get();
        // Read for the weights the decoder was made of, or read again.
        if (weights_.empty() || read.weights != weights_) continue;
        readWithLoad_.push_back(read.ids);
        if (read.values && decoder->keepPrefix(read.ids, std::move(*read.values)))
            Log::models().info("Read the instructions' keys and values from " + read.file.string());
    }
    bool made = false;
    {
        std::lock_guard lock(idleLock_);
        if (!made_) {
            made = made_ = true;
            lastUse_ = clock_.now();
            if (!watcher_.joinable()) {
                clock_.addWaker(this, [this] {
                    std::lock_guard wake(idleLock_);
                    idleWake_.notify_all();
                });
                watcher_ = std::thread([this] { watch(); });
            }
        }
    }
    if (made) idleWake_.notify_all();
    return *decoder;
}

void LocalLanguageModel::refuseDamagedLogits(LanguageDecoder& decoder) const {
    // One token, the one every chat begins with: weights that are not
    // numbers, or that say nothing (all zero), answer nothing useful to any
    // request, only run to the token limit.
    const std::vector<std::int32_t> first = tokenizer_.encode("<|im_start|>");
    const std::vector<float> logits = decoder.logitsAfter(first);
    bool finite = !logits.empty();
    float lowest = std::numeric_limits<float>::infinity(), highest = -lowest;
    for (float value : logits) {
        finite = finite && std::isfinite(value);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    if (!finite)
        throw ModelLoadError::failed("model.safetensors gives scores that are not numbers, so its weights are damaged");
    if (!(highest > lowest))
        throw ModelLoadError::failed("model.safetensors gives every word the same score, so its weights are damaged");
}

LanguageDecoder& LocalLanguageModel::decoder() {
    std::lock_guard guard(busy_);
    LanguageDecoder& made = madeDecoder(nullptr, true);
    handedOut_ = true;
    return made;
}

LocalLanguageModel::State LocalLanguageModel::state() const {
    switch (decoder_.state()) {
    case LoadState::waiting:
        return State::checked;
    case LoadState::loading:
        return State::loading;
    case LoadState::ready:
        return State::ready;
    case LoadState::failed:
        return State::failed;
    }
    return State::failed;
}

std::optional<std::string> LocalLanguageModel::loadFailure() const {
    if (const ModelLoadError* failure = decoder_.failure()) return failure->value();
    return std::nullopt;
}

std::vector<std::int32_t> LocalLanguageModel::promptIds(const SentenceRequest& request) const {
    return tokenizer_.encode(ChatTokenizer::chat(request.instructions, request.prompt));
}

std::vector<std::int32_t> LocalLanguageModel::instructionIds(const SentenceRequest& request) const {
    // The chat with the prompt's lead alone, cut where the two part ways: the
    // user turn's opening and the lead stay, the same for every request (a
    // word the lead's last characters share with the request's own is left
    // to the request, as the cut falls before it).
    const auto whole = promptIds(request);
    const std::string_view lead = request.prompt.starts_with(request.lead) ? std::string_view(request.lead) : "";
    const auto bare = tokenizer_.encode(ChatTokenizer::chat(request.instructions, lead));
    std::size_t n = 0;
    while (n < whole.size() && n < bare.size() && whole[n] == bare[n]) ++n;
    return std::vector<std::int32_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
}

void LocalLanguageModel::noteUse() {
    {
        std::lock_guard lock(idleLock_);
        lastUse_ = clock_.now();
        ++ended_;
    }
    idleWake_.notify_all();
}

std::vector<std::int32_t> LocalLanguageModel::generate(const SentenceRequest& request,
                                                       const std::function<bool()>& cancelled, int maxNewTokens) {
    const std::vector<std::int32_t> prompt = promptIds(request);
    std::vector<std::int32_t> fixed = instructionIds(request);
    if (fixed.size() >= prompt.size()) fixed.clear();
    // Counted as waiting before it is asked, so that a preparation holding
    // the model gives it up from now on.
    busy_.want();
    if (cancelled && cancelled()) {
        busy_.unwant();
        return {};
    }
    busy_.lockWanted();
    std::lock_guard guard(busy_, std::adopt_lock);
    // The first reply (and the first after an idle release) makes the decoder.
    LanguageDecoder& decoder = madeDecoder(nullptr, true, &fixed);
    const Use used{*this};
    if (cancelled && cancelled()) return {};
    // Read once per decoder; every request then reads only its own prompt.
    if (!fixed.empty() && !decoder.keeps(fixed)) keepInstructions(decoder, fixed);
    return decoder.generate(prompt, maxNewTokens, tokenizer_.endOfTurn(), cancelled);
}

void LocalLanguageModel::keepInstructions(LanguageDecoder& decoder, const std::vector<std::int32_t>& fixed) {
    const KeptInstructionsFile::Shape shape{layers_, kvHeads_, headDim_};
    std::filesystem::path file;
    if (!keptFolder_.empty() && !weights_.empty() && shape.floatsPerPosition() == decoder.keptFloatsPerPosition()) {
        file = KeptInstructionsFile::fileFor(keptFolder_, weights_, fixed);
        // Read beside the load already, and not held: not read twice.
        std::optional<std::vector<float>> values;
        if (const auto read = std::find(readWithLoad_.begin(), readWithLoad_.end(), fixed); read != readWithLoad_.end())
            readWithLoad_.erase(read);
        else
            values = KeptInstructionsFile::read(file, weights_, fixed, shape);
        if (values) {
            if (decoder.keepPrefix(fixed, std::move(*values))) {
                Log::models().info("Read the instructions' keys and values from " + file.string());
                return;
            }
        }
    }
    decoder.keepPrefix(fixed);
    if (file.empty()) return;
    // Written beside the request, not in its way, from what the decoder keeps.
    std::shared_ptr<const std::vector<float>> values = decoder.keptValues(fixed);
    if (!values) return;
    if (writer_.joinable()) writer_.join();
    writer_ = std::thread([file, weights = weights_, fixed, shape, values = std::move(values)] {
        try {
            KeptInstructionsFile::write(file, weights, fixed, shape, *values);
            Log::models().info("Kept the instructions' keys and values in " + file.string());
            KeptInstructionsFile::prune(file.parent_path());
        } catch (const std::exception& error) {
            Log::goingPast(Log::models(),
                           "The instructions' keys and values were not kept in " + file.string() +
                                   "; they are read again at the next start",
                           error);
        }
    });
}

bool LocalLanguageModel::prepareInstructions(const SentenceRequest& request, const std::function<bool()>& cancelled) {
    const std::vector<std::int32_t> prompt = promptIds(request);
    const std::vector<std::int32_t> fixed = instructionIds(request);
    if (fixed.empty() || fixed.size() >= prompt.size()) return false;
    const auto stopped = [&] { return cancelled && cancelled(); };
    const KeptInstructionsFile::Shape shape{layers_, kvHeads_, headDim_};
    std::filesystem::path folder;
    std::string weights;
    {
        if (!busy_.lockInBackground(stopped)) return false;
        std::lock_guard guard(busy_, std::adopt_lock);
        if (keptFolder_.empty() || state() == State::failed) return false;
        if (const auto decoder = decoder_.ifReady(); decoder && decoder->keeps(fixed)) return false;
        folder = keptFolder_;
        weights = weights_;
    }
    // Told from the weights' header, so a start that finds the file loads
    // nothing; its 60 MB are checked without the model.
    if (weights.empty()) weights = KeptInstructionsFile::weightsIdentity(package_, modulePath_);
    if (KeptInstructionsFile::holds(KeptInstructionsFile::fileFor(folder, weights, fixed), weights, fixed, shape)) {
        noteKept(fixed);
        return false;
    }

    // The load, then a part of the instructions at a time; a request that
    // comes meanwhile stops the part at its next layer and goes first.
    const std::function<bool()> giveWay = [&] { return stopped() || busy_.wanted(); };
    std::filesystem::path file;
    std::shared_ptr<const std::vector<float>> values;
    while (!values) {
        if (!busy_.lockInBackground(stopped)) return false;
        std::lock_guard guard(busy_, std::adopt_lock);
        if (stopped()) return false;
        LanguageDecoder* decoder = nullptr;
        try {
            // A request waits for this load rather than stop it: it needs it too.
            decoder = &madeDecoder(&cancelled);
        } catch (const LoadStopped&) {
            return false;
        }
        const Use used{*this};
        // A request read them meanwhile and keeps them (its own thread writes their file).
        if (decoder->keeps(fixed)) return false;
        if (decoder->readAhead(fixed, readAheadPart, giveWay) < fixed.size()) continue;
        if (weights_.empty() || keptFolder_.empty() || shape.floatsPerPosition() != decoder->keptFloatsPerPosition())
            return false;
        decoder->keepPrefix(fixed);  // all of it read: reads nothing more
        values = decoder->keptValues(fixed);
        file = KeptInstructionsFile::fileFor(keptFolder_, weights_, fixed);
        weights = weights_;
        if (!values) return false;
    }
    try {
        KeptInstructionsFile::write(file, weights, fixed, shape, *values, stopped);
    } catch (const CancellationError&) {
        return false;
    }
    Log::models().info("Kept the instructions' keys and values in " + file.string());
    KeptInstructionsFile::prune(file.parent_path());
    noteKept(fixed);
    // Its file holds them now: the decoder made for the preparation holds no
    // more than a request's beginnings, read back from the files when asked.
    if (busy_.lockInBackground(stopped)) {
        std::lock_guard guard(busy_, std::adopt_lock);
        if (const auto decoder = decoder_.ifReady()) decoder->forget();
    }
    return true;
}

void LocalLanguageModel::noteKept(const std::vector<std::int32_t>& fixed) {
    std::lock_guard known(knownLock_);
    std::erase(knownKept_, fixed);
    knownKept_.push_back(fixed);
    if (knownKept_.size() > static_cast<std::size_t>(LanguageDecoder::mostKeptPrefixes)) knownKept_.erase(knownKept_.begin());
}

void LocalLanguageModel::keepInstructionsIn(std::filesystem::path folder) {
    std::lock_guard guard(busy_);
    keptFolder_ = std::move(folder);
}

std::string LocalLanguageModel::reply(const SentenceRequest& request, const std::function<bool()>& cancelled,
                                      int maxNewTokens) {
    return tokenizer_.decode(generate(request, cancelled, maxNewTokens));
}

bool LocalLanguageModel::releaseIfIdle() {
    std::unique_lock busy(busy_, std::try_to_lock);
    if (!busy.owns_lock() || decoder_.state() != LoadState::ready || handedOut_) return false;
    {
        std::lock_guard lock(idleLock_);
        if (clock_.now() - lastUse_ < idleRelease) return false;
        made_ = false;
    }
    // Said before it shows: a reader that sees it released finds the line.
    Log::models().info("Released the decoder of " + package_.filename().string() + " after " +
                       std::to_string(idleRelease.count()) + " minutes without a request; it loads again at the next one");
    // Loads run under busy_, so it is still ready here; no reply holds it either.
    decoder_.release();
    ::malloc_trim(0);
    return true;
}

void LocalLanguageModel::watch() {
    std::unique_lock lock(idleLock_);
    while (!stopping_) {
        if (!made_) {
            idleWake_.wait(lock);
            continue;
        }
        const auto due = lastUse_ + idleRelease;
        if (clock_.now() < due) {
            clock_.waitUntil(idleWake_, lock, due);
            continue;
        }
        const std::uint64_t seen = ended_;
        lock.unlock();
        const bool released = releaseIfIdle();
        lock.lock();
        // A request running (or a decoder handed out) keeps it: wait for the
        // next request's end instead of asking again at once.
        if (!released) idleWake_.wait(lock, [&] { return stopping_ || ended_ != seen || !made_; });
    }
}

namespace {
std::atomic<bool> languageFailureForgotten{false};
}  // namespace

void forgetLanguageModelFailure() { languageFailureForgotten.store(true); }

std::shared_ptr<LocalLanguageModel> installedLanguageModel(std::optional<std::string>* problem) {
    static std::mutex lock;
    static std::filesystem::path openedFrom;
    static std::shared_ptr<LocalLanguageModel> opened;
    static std::optional<std::string> failed;
    // The weights' time when the pack was opened or failed to: a pack
    // replaced by another revision is opened anew.
    static std::filesystem::file_time_type openedStamp;

    const std::filesystem::path package = ModelLocator::modelsDirectory() / LocalLanguageModel::packageName;
    std::error_code ec;
    std::lock_guard guard(lock);
    if (languageFailureForgotten.exchange(false) && (failed || (opened && opened->loadFailure()))) openedFrom.clear();
    if (!std::filesystem::is_directory(package, ec)) {
        // A removed pack gives its memory back once no reply holds it.
        opened.reset();
        failed.reset();
        if (problem) *problem = std::nullopt;
        return nullptr;
    }
    const auto stamp = std::filesystem::last_write_time(package / "model.safetensors", ec);
    if (openedFrom == package && stamp == openedStamp) {
        // A decoder that failed at its first reply says so from then on.
        if (opened) {
            if (auto why = opened->loadFailure()) {
                failed = firstLineOf(*why);
                opened.reset();
            }
        }
        if (opened) return opened;
        if (failed) {
            if (problem) *problem = failed;
            return nullptr;
        }
    }
    openedFrom = package;
    openedStamp = stamp;
    opened.reset();
    failed.reset();
    try {
        opened = LocalLanguageModel::open(package);
        // Said as the listening models say it, so a log shows the writer is there.
        Log::models().info("Checked " + package.filename().string() + "; its decoder loads at the first reply");
    } catch (const ModelLoadError& error) {
        Log::goingPast(Log::models(), "The language model did not load; descriptions are searched as typed", error);
        failed = firstLineOf(error.errorCase() == ModelLoadError::Case::failed ? error.value() : error.what());
        if (problem) *problem = failed;
    } catch (const std::exception& error) {
        Log::goingPast(Log::models(), "The language model did not load; descriptions are searched as typed", error);
        failed = firstLineOf(error.what());
        if (problem) *problem = failed;
    }
    return opened;
}

}  // namespace velk
