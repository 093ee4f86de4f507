#pragma once

// The boundary between the core and the libtorch module for the language
// model: a decoder over a hub checkpoint folder, opened through the module's
// own entry, so the core never links libtorch.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velk {

// A decoder-only language model with its weights loaded. One generation at a
// time: callers serialise their requests. A prompt that begins as the last
// one did reads only the part that differs.
class LanguageDecoder {
public:
    // How many kept beginnings (keepPrefix) stand at once; the one used
    // longest ago goes first.
    static constexpr int mostKeptPrefixes = 4;

    virtual ~LanguageDecoder() = default;
    // Greedy continuation of `prompt`: at most `maxNewTokens` ids. Stops after
    // the `stop` id (which is not returned), or before the next token when
    // `cancelled` says so. Throws std::exception with the framework's message.
    virtual std::vector<std::int32_t> generate(const std::vector<std::int32_t>& prompt, int maxNewTokens,
                                               std::int32_t stop, const std::function<bool()>& cancelled) = 0;
    // The logits of the token after `prompt` (one per vocabulary entry).
    virtual std::vector<float> logitsAfter(const std::vector<std::int32_t>& prompt) = 0;
    // Reads `prefix` once and keeps its keys and values apart from the last
    // prompt's, so every later prompt that begins with it reads only the rest,
    // whatever was asked in between. Nothing is read when it is kept already.
    virtual void keepPrefix(const std::vector<std::int32_t>& prefix) = 0;
    // Keeps `prefix` with the keys and values `keptValues` gave for it in an
    // earlier run, reading nothing. False, and nothing kept, when their count
    // is not `keptFloatsPerPosition` for each of its positions.
    virtual bool keepPrefix(const std::vector<std::int32_t>& prefix, std::vector<float> values) = 0;
    // Reads at most `most` more ids of `ids` after what the last prompt's
    // cache holds of its beginning, asking `stop` before every layer; how
    // many of its ids the cache holds then. A part stopped midway leaves the
    // cache as it was before it: the next call reads it again. A background
    // read goes a part at a time, so a request may come in between (and read
    // on from whatever of the beginning it shares).
    virtual std::size_t readAhead(const std::vector<std::int32_t>& ids, std::size_t most,
                                  const std::function<bool()>& stop) = 0;
    // Whether `prefix` is kept now.
    virtual bool keeps(const std::vector<std::int32_t>& prefix) const = 0;
    // The keys and values kept for `prefix`, in float32, layer by layer, each
    // layer's keys then its values, each [kv heads, positions, head width];
    // nothing when it is not kept. Shared, not copied: they stay as they are
    // for as long as the caller holds them.
    virtual std::shared_ptr<const std::vector<float>> keptValues(const std::vector<std::int32_t>& prefix) const = 0;
    // Floats one kept position takes: layers × 2 × kv heads × head width.
    virtual std::int64_t keptFloatsPerPosition() const = 0;
    // Positions read since the decoder was made, prompt and generated ones:
    // what a request cost beyond what was kept.
    virtual std::int64_t positionsRead() const = 0;
    // The threads one generation may use; all the process may run on until
    // set (benchmarks set fewer).
    virtual void setThreads(int threads) = 0;
    // Drops what is kept of earlier prompts, kept beginnings too, so the next
    // one is read whole (benchmarks measure both).
    virtual void forget() = 0;
};

}  // namespace velk

#define VELK_LANGUAGE_DECODER_SYMBOL "velk_language_decoder_make"
// Opens the checkpoint folder (config.json, model.safetensors), asking
// `stop` (when not null) between the layers it reads in: null once it says
// so. Throws std::runtime_error whose message names the file and, where one
// is at fault, the tensor.
extern "C" velk::LanguageDecoder* velk_language_decoder_make(const char* folder, const std::function<bool()>* stop);
