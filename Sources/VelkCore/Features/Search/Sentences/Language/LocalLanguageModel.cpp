#include "VelkCore/Features/Search/Sentences/Language/LocalLanguageModel.hpp"

#include <dlfcn.h>

#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Audio/ML/ModelBackend.hpp"
#include "VelkCore/Features/Audio/ML/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/ModelLocator.hpp"
#include "VelkCore/Features/Audio/ML/ModelRuntime.hpp"
#include "VelkCore/Support/Files/PackFileRead.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkTorch/Language/LlamaConfig.hpp"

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

using Open = LanguageDecoder* (*)(const char*);

Open decoderEntry(const std::filesystem::path& modulePath) {
    // Never closed, as the model runtime's own opening of the same module.
    void* handle = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        throw ModelLoadError::failed("the model runtime could not be opened: " + std::string(why ? why : modulePath.string()));
    }
    // The runtime's own entry sets the module's thread policy first.
    using Backend = ModelBackend* (*)();
    if (auto backend = reinterpret_cast<Backend>(::dlsym(handle, VELK_MODEL_BACKEND_SYMBOL))) backend();
    auto open = reinterpret_cast<Open>(::dlsym(handle, VELK_LANGUAGE_DECODER_SYMBOL));
    if (!open) throw ModelLoadError::failed("the model runtime " + modulePath.filename().string() + " has no language decoder");
    return open;
}

}  // namespace

LocalLanguageModel::LocalLanguageModel(ChatTokenizer tokenizer, std::filesystem::path package,
                                       std::filesystem::path modulePath)
    : tokenizer_(std::move(tokenizer)), package_(std::move(package)), modulePath_(std::move(modulePath)) {}

std::unique_ptr<LocalLanguageModel> LocalLanguageModel::open(const std::filesystem::path& package) {
    return open(package, torchModulePath());
}

std::unique_ptr<LocalLanguageModel> LocalLanguageModel::open(const std::filesystem::path& package,
                                                             const std::filesystem::path& modulePath) {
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
    try {
        llama::checkFolder(package);
    } catch (const std::exception& error) {
        // config.json's and the weight file's own sentences name the file.
        throw ModelLoadError::failed(error.what());
    }
    return std::unique_ptr<LocalLanguageModel>(new LocalLanguageModel(std::move(tokenizer), package, modulePath));
}

LanguageDecoder& LocalLanguageModel::madeDecoder() {
    if (decoder_) return *decoder_;
    if (!failure_) {
        try {
            const Open open = decoderEntry(modulePath_);
            decoder_.reset(open(package_.c_str()));
            if (!decoder_) throw ModelLoadError::failed("the language decoder could not be made");
            Log::models().info("Loaded the decoder of " + package_.filename().string());
        } catch (const ModelLoadError& error) {
            failure_ = error.errorCase() == ModelLoadError::Case::failed ? error.value() : error.what();
        } catch (const std::exception& error) {
            failure_ = error.what();
        }
        if (decoder_) return *decoder_;
    }
    throw ModelLoadError::failed(*failure_);
}

LanguageDecoder& LocalLanguageModel::decoder() {
    std::lock_guard guard(lock_);
    return madeDecoder();
}

bool LocalLanguageModel::isLoaded() const {
    std::lock_guard guard(lock_);
    return decoder_ != nullptr;
}

std::optional<std::string> LocalLanguageModel::loadFailure() const {
    std::lock_guard guard(lock_);
    return failure_;
}

std::vector<std::int32_t> LocalLanguageModel::promptIds(const SentenceRequest& request) const {
    return tokenizer_.encode(ChatTokenizer::chat(request.instructions, request.prompt));
}

std::string LocalLanguageModel::reply(const SentenceRequest& request, const std::function<bool()>& cancelled,
                                      int maxNewTokens) {
    const std::vector<std::int32_t> prompt = promptIds(request);
    std::lock_guard guard(lock_);
    if (cancelled && cancelled()) return {};
    // The first reply makes the decoder (its weights are copied in then).
    LanguageDecoder& decoder = madeDecoder();
    if (cancelled && cancelled()) return {};
    const auto ids = decoder.generate(prompt, maxNewTokens, tokenizer_.endOfTurn(), cancelled);
    return tokenizer_.decode(ids);
}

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
