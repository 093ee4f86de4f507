#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "VelkCore/Features/Search/Sentences/Language/ChatTokenizer.hpp"
#include "VelkCore/Features/Search/Sentences/Language/LanguageDecoder.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"

namespace velk {

// The language model of the "language" pack: a folder "LanguageModel.ptpackage"
// in the models folder holding the hub checkpoint's own files (io.json with
// {"format": "hub-checkpoint", "architecture": "llama-decoder", "repository",
// "revision"}, config.json, model.safetensors, vocab.json, merges.txt,
// tokenizer.json, tokenizer_config.json, generation_config.json), run by the
// libtorch module's decoder.
class LocalLanguageModel {
public:
    static constexpr const char* packageName = "LanguageModel.ptpackage";
    // Most tokens one answer may take. The requests ask for a few words, but a
    // model this small may not stop on its own, so an answer is cut here
    // rather than left to run: a limit of our own, not the model's. A cut
    // answer is read as any other (line by line, the cut line too).
    static constexpr int mostNewTokens = 128;

    // Reads the tokenizer and config.json and checks the weights' header
    // against it: every tensor the decoder reads is there with its type and
    // shape. The runtime module and the weights are left alone: the decoder
    // is made at the first reply (or decoder()). Throws ModelLoadError::failed
    // naming the file and, where one is at fault, the tensor.
    static std::unique_ptr<LocalLanguageModel> open(const std::filesystem::path& package);
    static std::unique_ptr<LocalLanguageModel> open(const std::filesystem::path& package,
                                                    const std::filesystem::path& modulePath);

    const ChatTokenizer& tokenizer() const { return tokenizer_; }
    // Makes the decoder first if it is not made. Throws ModelLoadError::failed
    // naming the file, the same sentence again on every later call.
    LanguageDecoder& decoder();
    // Whether the decoder is made; the failure of its making, if it failed.
    bool isLoaded() const;
    std::optional<std::string> loadFailure() const;

    // The prompt ids of a request, as the checkpoint's chat template gives them.
    std::vector<std::int32_t> promptIds(const SentenceRequest& request) const;
    // The greedy answer; empty when cancelled before the first token. One
    // request at a time: callers on other threads wait.
    std::string reply(const SentenceRequest& request, const std::function<bool()>& cancelled,
                      int maxNewTokens = mostNewTokens);

private:
    LocalLanguageModel(ChatTokenizer tokenizer, std::filesystem::path package, std::filesystem::path modulePath);

    // With lock_ held.
    LanguageDecoder& madeDecoder();

    ChatTokenizer tokenizer_;
    std::filesystem::path package_;
    std::filesystem::path modulePath_;
    std::unique_ptr<LanguageDecoder> decoder_;
    std::optional<std::string> failure_;
    mutable std::mutex lock_;
};

// The pack's model as installed in the models folder, opened once per
// process and kept; nothing when the pack is not installed or did not load
// (`problem` then says which).
std::shared_ptr<LocalLanguageModel> installedLanguageModel(std::optional<std::string>* problem = nullptr);

}  // namespace velk
