#pragma once

// The boundary between the core and the libtorch module for the language
// model: a decoder over a hub checkpoint folder, opened through the module's
// own entry, so the core never links libtorch.

#include <cstdint>
#include <functional>
#include <vector>

namespace velk {

// A decoder-only language model with its weights loaded. One generation at a
// time: callers serialise their requests. A prompt that begins as the last
// one did reads only the part that differs.
class LanguageDecoder {
public:
    virtual ~LanguageDecoder() = default;
    // Greedy continuation of `prompt`: at most `maxNewTokens` ids. Stops after
    // the `stop` id (which is not returned), or before the next token when
    // `cancelled` says so. Throws std::exception with the framework's message.
    virtual std::vector<std::int32_t> generate(const std::vector<std::int32_t>& prompt, int maxNewTokens,
                                               std::int32_t stop, const std::function<bool()>& cancelled) = 0;
    // The threads one generation may use; all the process may run on until
    // set (benchmarks set fewer).
    virtual void setThreads(int threads) = 0;
    // Drops what is kept of earlier prompts, so the next one is read whole
    // (benchmarks measure both).
    virtual void forget() = 0;
};

}  // namespace velk

#define VELK_LANGUAGE_DECODER_SYMBOL "velk_language_decoder_open"
// Opens the checkpoint folder (config.json, model.safetensors). Throws
// std::runtime_error whose message names the file and, where one is at fault,
// the tensor.
extern "C" velk::LanguageDecoder* velk_language_decoder_open(const char* folder);
