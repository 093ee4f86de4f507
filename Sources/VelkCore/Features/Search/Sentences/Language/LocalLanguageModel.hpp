#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelkCore/Features/Audio/ML/Runtime/DeferredLoad.hpp"
#include "VelkCore/Features/Search/Sentences/Language/ChatTokenizer.hpp"
#include "VelkCore/Features/Search/Sentences/Language/LanguageDecoder.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"
#include "VelkCore/Support/Concurrency/TurnLock.hpp"

namespace velk {

class SteadyClock;

// The language model of the "language" pack: a folder "LanguageModel.ptpackage"
// in the models folder holding the hub checkpoint's own files (io.json with
// {"format": "hub-checkpoint", "architecture": "llama-decoder", "repository",
// "revision"}, config.json, model.safetensors, vocab.json, merges.txt,
// tokenizer.json, tokenizer_config.json, generation_config.json), run by the
// libtorch module's decoder.
//
// The decoder is made at the first request, through the launch guard, and
// refused when one token's logits show damaged weights. It is let go after
// `idleRelease` without a request and made again at the next one.
class LocalLanguageModel {
public:
    static constexpr const char* packageName = "LanguageModel.ptpackage";
    // The name the launch guard knows the decoder's load by.
    static constexpr const char* guardName = "LanguageModel";
    // Most tokens one answer may take. The requests ask for a few words, but a
    // model this small may not stop on its own, so an answer is cut here
    // rather than left to run: a limit of our own, not the model's. A cut
    // answer is read as any other (line by line, the cut line too).
    static constexpr int mostNewTokens = 128;
    // How long the decoder's memory (the weights' size) stays taken with no
    // request: long enough for a session of searches, short enough that an
    // idle program gives it back.
    static constexpr std::chrono::minutes idleRelease{3};

    enum class State { checked, loading, ready, failed };

    // Reads the tokenizer and config.json and checks the weights' header
    // against it: every tensor the decoder reads is there with its type and
    // shape. The runtime module and the weights are left alone: the decoder
    // is made at the first reply (or decoder()). Throws ModelLoadError::failed
    // naming the file and, where one is at fault, the tensor. `clock` times
    // the idle release.
    static std::unique_ptr<LocalLanguageModel> open(const std::filesystem::path& package);
    static std::unique_ptr<LocalLanguageModel> open(const std::filesystem::path& package,
                                                    const std::filesystem::path& modulePath);
    static std::unique_ptr<LocalLanguageModel> open(const std::filesystem::path& package,
                                                    const std::filesystem::path& modulePath, SteadyClock& clock);
    ~LocalLanguageModel();
    LocalLanguageModel(const LocalLanguageModel&) = delete;
    LocalLanguageModel& operator=(const LocalLanguageModel&) = delete;

    const ChatTokenizer& tokenizer() const { return tokenizer_; }
    // Makes the decoder first if it is not made. Throws ModelLoadError::failed
    // naming the file, the same sentence again on every later call. A decoder
    // handed out this way is never let go while the model lives (its caller
    // holds it without the model's lock).
    LanguageDecoder& decoder();
    // Published without any lock, so a reader never waits for a load or a
    // reply: whether the decoder is made, being made, or failed (and why).
    State state() const;
    bool isLoaded() const { return state() == State::ready; }
    std::optional<std::string> loadFailure() const;

    // The prompt ids of a request, as the checkpoint's chat template gives them.
    std::vector<std::int32_t> promptIds(const SentenceRequest& request) const;
    // The ids of the chat up to the request's own text: its fixed
    // instructions and the prompt's lead, whose keys and values are kept
    // once read.
    std::vector<std::int32_t> instructionIds(const SentenceRequest& request) const;
    // The greedy answer's ids; empty when cancelled before the first token.
    // One request at a time: callers on other threads wait. `cancelled` is
    // asked before the prompt is read and before every token after the first.
    std::vector<std::int32_t> generate(const SentenceRequest& request, const std::function<bool()>& cancelled,
                                       int maxNewTokens = mostNewTokens);
    // The greedy answer's text.
    std::string reply(const SentenceRequest& request, const std::function<bool()>& cancelled,
                      int maxNewTokens = mostNewTokens);

    // Reads the request's fixed instructions through the model and keeps them
    // in their file when that file does not hold them yet (it is written
    // before this returns); true when it did. Nothing is loaded when the file
    // is there. The decoder made for it is let go when idle, as after a
    // request. Background work: it takes the model a step at a time (the
    // load, then `readAheadPart` ids of the instructions at a time) and never
    // while a request waits for it, gives it up between two layers when one
    // comes, and writes the file without it, so a request waits for one
    // layer at most (or for a load it needs anyway). `cancelled` is asked
    // before every step, between the layers of the load and of the read, and
    // between parts of the file; once it says so this returns false, nothing
    // of the run kept. Throws as generate() and
    // KeptInstructionsFile::weightsIdentity().
    bool prepareInstructions(const SentenceRequest& request, const std::function<bool()>& cancelled);
    // Wakes a preparation waiting for its turn so that it asks its
    // `cancelled` again: its owner calls it once that says stop.
    void wakePreparation() { busy_.wake(); }
    // Ids of the instructions one step of the preparation reads.
    static constexpr std::size_t readAheadPart = 64;

    // Lets the decoder go when no request came for `idleRelease` and none is
    // running; true when it did. The model's own watcher calls it.
    bool releaseIfIdle();

    // Where the fixed instructions' keys and values are kept between runs
    // (KeptInstructionsFile): the cache folder's "language" by default;
    // nowhere when empty. Files are written off the request's thread.
    void keepInstructionsIn(std::filesystem::path folder);
    const std::filesystem::path& keptInstructionsFolder() const { return keptFolder_; }

private:
    LocalLanguageModel(ChatTokenizer tokenizer, std::filesystem::path package, std::filesystem::path modulePath,
                       SteadyClock& clock, std::int64_t layers, std::int64_t kvHeads, std::int64_t headDim);

    // With busy_ held: the decoder, made first if it is not; the idle
    // watcher told of a new one. A load it starts asks `stop` (when given)
    // between its layers and throws LoadStopped once it says so. Made for
    // requests (`forRequests`), it keeps the instructions of `request` (when
    // given) and those the background run found kept, each file read and
    // checked on a thread of its own beside the module's opening, the load
    // and its one-token check, which need nothing of them.
    LanguageDecoder& madeDecoder(const std::function<bool()>* stop = nullptr, bool forRequests = false,
                                 const std::vector<std::int32_t>* request = nullptr);
    // With busy_ held: makes the decoder through the launch guard. Throws
    // ModelLoadError::failed with the sentence loadFailure() gives.
    std::shared_ptr<LanguageDecoder> loadDecoder();
    void refuseDamagedLogits(LanguageDecoder& decoder) const;
    // With busy_ held: keeps `fixed` from its file when that holds it, else
    // reads it and writes the file.
    void keepInstructions(LanguageDecoder& decoder, const std::vector<std::int32_t>& fixed);
    // Notes instructions whose file is known to hold them (the background
    // run found or wrote it), for the next decoder's making.
    void noteKept(const std::vector<std::int32_t>& fixed);
    void noteUse();
    // Notes a use when it ends, however it ends.
    struct Use {
        LocalLanguageModel& model;
        ~Use() { model.noteUse(); }
    };
    void watch();

    ChatTokenizer tokenizer_;
    std::filesystem::path package_;
    std::filesystem::path modulePath_;
    SteadyClock& clock_;

    // Held for a load, a reply, a release and each step of a preparation;
    // never by a state reader. Taken before the decoder's own load lock.
    TurnLock busy_;
    // With busy_ held: what the load running asks between its layers.
    std::function<bool()> loadStop_;
    DeferredLoad<LanguageDecoder, Reload::afterRelease> decoder_;
    bool handedOut_ = false;

    // The kept instructions' files: their folder, the weights' identity
    // (taken when the decoder is made; empty when it could not be), the
    // decoder's sizes, and the thread writing one.
    std::filesystem::path keptFolder_;
    std::string weights_;
    std::int64_t layers_ = 0, kvHeads_ = 0, headDim_ = 0;
    std::thread writer_;
    // With busy_ held: the instructions whose files were read beside the
    // decoder's making, for its weights; each read once per decoder.
    std::vector<std::vector<std::int32_t>> readWithLoad_;
    // The instructions noteKept() was told of, the latest last.
    std::mutex knownLock_;
    std::vector<std::vector<std::int32_t>> knownKept_;

    // The idle watcher's: when the last request ended, whether a decoder is
    // made, how many requests ended.
    std::mutex idleLock_;
    std::condition_variable idleWake_;
    std::chrono::steady_clock::time_point lastUse_{};
    bool made_ = false;
    bool stopping_ = false;
    std::uint64_t ended_ = 0;
    std::thread watcher_;
};

// The pack's model as installed in the models folder, opened once per
// process and kept; nothing when the pack is not installed or did not load
// (`problem` then says which).
std::shared_ptr<LocalLanguageModel> installedLanguageModel(std::optional<std::string>* problem = nullptr);
// Try Models Again: the next installedLanguageModel() opens the pack afresh
// if its opening or its decoder failed; a working model is kept.
void forgetLanguageModelFailure();

}  // namespace velk
