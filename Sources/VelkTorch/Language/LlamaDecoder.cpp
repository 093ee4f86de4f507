// The decoder of a Llama-architecture checkpoint (as SmolLM2 is): RMS norm,
// rotary positions, grouped key-value heads, a gated SiLU feed-forward and
// tied or separate output embeddings, read from the checkpoint's config.json
// and model.safetensors. Each step computes what the checkpoint's reference
// implementation computes, in float32; the weights stay as the checkpoint
// stores them, so brain-float weights take their own size in memory and are
// widened only as they are read. Greedy decoding picks the same tokens.
//
// One token at a time goes through our own brain-float kernel, which reads
// the weights once per token (the step is bound by memory), and so do the
// few tokens of a request read after its kept beginning. Longer prompts go
// through libtorch's matrix product on blocks of widened rows. Both
// run on the decoder's own threads; the key-value cache keeps the prompt of
// the last request, so a request that begins as the last one did reads only
// what differs, and kept beginnings (the fixed instructions every caption or
// name request starts with) are copied back in whatever came between.
//
// Brain-float weights are read in place from the file's mapping (its pages
// are the page cache's, so memory holds them once and the load copies
// nothing); weights of other float types are widened into copies of their
// own, each tensor's mapped pages let go once copied.

#include <sys/mman.h>
#include <unistd.h>

#include <ATen/Parallel.h>
#include <torch/torch.h>

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Features/Search/Sentences/Language/LanguageDecoder.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"
#include "VelkCheckpointFiles/Llama/LlamaConfig.hpp"
#include "VelkCheckpointFiles/Safetensors/SafetensorsFile.hpp"
#include "Vectors/csimd_bf16.h"

namespace velk {

namespace llama {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

// A load told to stop: not a failure, so nothing of it is said.
struct Stopped {};

// The mapped pages of a tensor copied out: dropped from this process, read
// again from the file only if touched again (a neighbour sharing a page).
void letGo(const SafetensorsTensor& t) {
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(t.data) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(t.data) + t.byteCount + page - 1) / page * page;
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// The mapped pages of a tensor read now, while the decoder loads, rather
// than one fault at a time in the first request. Once `stop` (may be null)
// says so, the rest is left to fault in: the load is being given up.
void resident(const SafetensorsTensor& t, const std::function<bool()>* stop) {
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(t.data) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(t.data) + t.byteCount + page - 1) / page * page;
    // A part at a time: each call holds the process's map lock for its whole
    // range, and every other thread's mapping (a new thread's stack, a heap
    // of malloc's, a module's opening) waits for it, the window and a quit
    // too.
    constexpr std::uintptr_t part = std::uintptr_t{8} << 20;
    for (std::uintptr_t at = begin; at < end; at += part) {
        if (stop && (*stop)()) return;
        void* const from = reinterpret_cast<void*>(at);
        const std::size_t length = std::min(part, end - at);
#ifdef MADV_POPULATE_READ
        if (::madvise(from, length, MADV_POPULATE_READ) == 0) continue;
#endif
        ::madvise(from, length, MADV_WILLNEED);
    }
}

// A float tensor of the file as float32, owned (the mapping goes).
torch::Tensor widened(const SafetensorsTensor& t) {
    c10::ScalarType type = torch::kFloat;
    switch (t.type) {
    case SafetensorsType::bf16: type = torch::kBFloat16; break;
    case SafetensorsType::f16: type = torch::kHalf; break;
    default: type = torch::kFloat; break;
    }
    void* data = const_cast<std::byte*>(t.data);  // copied below
    return torch::from_blob(data, t.shape, torch::TensorOptions().dtype(type)).to(torch::kFloat, false, true);
}

std::vector<float> vectorOf(const SafetensorsFile& file, const std::string& name, std::int64_t size) {
    const SafetensorsTensor& source = file.floatTensor(name, {size});
    const torch::Tensor t = widened(source);
    letGo(source);
    return std::vector<float>(t.data_ptr<float>(), t.data_ptr<float>() + size);
}

// Elements left as they come (not zeroed): a weight's storage is written
// whole by its copy, and zeroing it first is another pass over its size.
template <class T>
struct Uninitialised : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = Uninitialised<U>;
    };
    Uninitialised() = default;
    template <class U>
    Uninitialised(const Uninitialised<U>&) noexcept {}
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(at)) U;
        else
            ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// A weight matrix, [rows, cols] row-major: brain floats as the checkpoint
// stores them, or float32 for checkpoints of other float types.
struct Matrix {
    // Brain floats are read where the file's mapping holds them: one part
    // per tensor, stacked by rows.
    struct Part {
        const std::uint16_t* data = nullptr;
        std::int64_t first = 0, rows = 0;
    };
    std::int64_t rows = 0, cols = 0;
    std::vector<Part> brain;
    std::vector<float, Uninitialised<float>> wide;

    // Several tensors of `cols` columns stacked by rows (the query, key and
    // value projections read as one). `stop` as resident's.
    static Matrix of(const SafetensorsFile& file, const std::vector<std::pair<std::string, std::int64_t>>& parts,
                     std::int64_t cols, const std::function<bool()>* stop = nullptr) {
        Matrix m;
        m.cols = cols;
        std::vector<const SafetensorsTensor*> tensors;
        bool allBrain = true;
        for (const auto& [name, rows] : parts) {
            tensors.push_back(&file.floatTensor(name, {rows, cols}));
            allBrain = allBrain && tensors.back()->type == SafetensorsType::bf16;
            m.rows += rows;
        }
        if (allBrain) {
            std::int64_t first = 0;
            for (const auto* t : tensors) {
                m.brain.push_back({reinterpret_cast<const std::uint16_t*>(t->data), first, t->shape[0]});
                first += t->shape[0];
                resident(*t, stop);
            }
            return m;
        }
        m.wide.resize(static_cast<std::size_t>(m.rows * cols));
        std::size_t at = 0;
        for (const auto* t : tensors) {
            const torch::Tensor w = widened(*t);
            letGo(*t);
            std::memcpy(m.wide.data() + at, w.data_ptr<float>(), static_cast<std::size_t>(w.numel()) * sizeof(float));
            at += static_cast<std::size_t>(w.numel());
        }
        return m;
    }

    // Calls body(first brain float, begin, end) for the runs of rows
    // [begin, end) that lie in one part each.
    template <class Body>
    void eachRun(std::int64_t begin, std::int64_t end, const Body& body) const {
        for (const Part& p : brain) {
            const std::int64_t from = std::max(begin, p.first), to = std::min(end, p.first + p.rows);
            if (from < to) body(p.data + (from - p.first) * cols, from, to);
        }
    }

    void row(std::int64_t r, float* out) const {
        if (brain.empty()) {
            std::memcpy(out, wide.data() + r * cols, static_cast<std::size_t>(cols) * sizeof(float));
            return;
        }
        eachRun(r, r + 1, [&](const std::uint16_t* data, std::int64_t, std::int64_t) { csimd_bf16_to_f32(data, out, cols); });
    }
};

struct Layer {
    std::vector<float> inputNorm, postNorm;
    Matrix qkv, o, gateUp, down;
};

// Rows of a matrix handed to one task while a token is read, and rows widened
// at once while the prompt is read: the blocks are fixed, so the figures do
// not depend on the number of threads.
constexpr std::int64_t tokenRowGrain = 64;
constexpr std::int64_t promptRowBlock = 128;
// Prompts of up to this many tokens are read as generated tokens are.
constexpr std::int64_t fewPromptTokens = 24;

class LlamaDecoder final : public LanguageDecoder {
public:
    // `stop` (may be null) is asked between the layers read in, from the
    // load's threads one at a time; once it says so, the load throws Stopped.
    LlamaDecoder(const fs::path& folder, const std::function<bool()>* stop)
        : config_(LlamaConfig::read(folder / "config.json")) {
        const SafetensorsFile file = SafetensorsFile::open(folder / "model.safetensors");
        mapping_ = file.keepAlive();
        const auto& c = config_;
        const std::int64_t qOut = c.heads * c.headDim;
        const std::int64_t kvOut = c.kvHeads * c.headDim;
        setThreads(static_cast<int>(tbb::info::default_concurrency()));
        std::mutex asking;
        std::atomic<bool> stopped{false};
        const auto toldToStop = [&] {
            if (stopped.load(std::memory_order_relaxed)) return true;
            if (!stop || !*stop) return false;
            const std::lock_guard one(asking);
            if ((*stop)()) stopped = true;
            return stopped.load(std::memory_order_relaxed);
        };
        if (toldToStop()) throw Stopped{};
        // Asked between the parts of a tensor's reading too: under load one
        // tensor (the token table) takes longer than a quit may wait.
        const std::function<bool()> told = toldToStop;
        embed_ = Matrix::of(file, {{"model.embed_tokens.weight", c.vocab}}, c.hidden, &told);
        if (toldToStop()) throw Stopped{};
        // Layers are read in side by side: the load is bound by the pages of
        // the mapping, which threads take in parallel.
        layers_.resize(static_cast<std::size_t>(c.layers));
        inParallel(c.layers, 1, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t i = begin; i < end; ++i) {
                if (toldToStop()) return;
                const std::string p = "model.layers." + std::to_string(i) + ".";
                Layer& l = layers_[static_cast<std::size_t>(i)];
                l.inputNorm = vectorOf(file, p + "input_layernorm.weight", c.hidden);
                l.qkv = Matrix::of(file,
                                   {{p + "self_attn.q_proj.weight", qOut},
                                    {p + "self_attn.k_proj.weight", kvOut},
                                    {p + "self_attn.v_proj.weight", kvOut}},
                                   c.hidden, &told);
                l.o = Matrix::of(file, {{p + "self_attn.o_proj.weight", c.hidden}}, qOut, &told);
                l.postNorm = vectorOf(file, p + "post_attention_layernorm.weight", c.hidden);
                l.gateUp = Matrix::of(file,
                                      {{p + "mlp.gate_proj.weight", c.intermediate}, {p + "mlp.up_proj.weight", c.intermediate}},
                                      c.hidden, &told);
                l.down = Matrix::of(file, {{p + "mlp.down_proj.weight", c.hidden}}, c.intermediate, &told);
            }
        });
        if (toldToStop()) throw Stopped{};
        norm_ = vectorOf(file, "model.norm.weight", c.hidden);
        tiedHead_ = c.tied && !file.find("lm_head.weight");
        if (!tiedHead_) head_ = Matrix::of(file, {{"lm_head.weight", c.vocab}}, c.hidden, &told);
        if (toldToStop()) throw Stopped{};
        // As the reference computes them: 1 / theta^(2i / d) in float32.
        const torch::Tensor inv = 1.0 / torch::pow(c.ropeTheta, torch::arange(0, c.headDim, 2, torch::kLong).to(torch::kFloat) /
                                                                        static_cast<double>(c.headDim));
        invFreq_.assign(inv.data_ptr<float>(), inv.data_ptr<float>() + inv.numel());
        cache_.resize(layers_.size());
    }

    std::vector<std::int32_t> generate(const std::vector<std::int32_t>& prompt, int maxNewTokens, std::int32_t stop,
                                       const std::function<bool()>& cancelled) override {
        checkIds(prompt);
        std::vector<std::int32_t> made;
        if (maxNewTokens <= 0 || (cancelled && cancelled())) return made;
        c10::InferenceMode inference;
        read(prompt, maxNewTokens);
        while (true) {
            const auto next = static_cast<std::int32_t>(std::max_element(logits_.begin(), logits_.end()) - logits_.begin());
            if (next == stop) break;
            made.push_back(next);
            if (static_cast<int>(made.size()) >= maxNewTokens || (cancelled && cancelled())) break;
            forward({next}, false);
        }
        // A cancelled request after the prompt keeps what was read.
        return made;
    }

    std::vector<float> logitsAfter(const std::vector<std::int32_t>& prompt) override {
        checkIds(prompt);
        c10::InferenceMode inference;
        read(prompt, 0);
        return logits_;
    }

    void keepPrefix(const std::vector<std::int32_t>& prefix) override {
        if (prefix.empty()) return;
        checkIds(prefix);
        ++uses_;
        for (auto& k : kept_)
            if (k.ids == prefix) {
                k.used = uses_;
                return;
            }
        c10::InferenceMode inference;
        const std::size_t shared = sharedWith(prefix, prefix.size());
        cachedIds_.resize(shared);
        reserve(static_cast<std::int64_t>(prefix.size()));
        if (shared < prefix.size()) forward(std::vector<std::int32_t>(prefix.begin() + static_cast<std::ptrdiff_t>(shared), prefix.end()), true);
        const auto& c = config_;
        const auto length = static_cast<std::int64_t>(prefix.size());
        std::vector<float> kv(static_cast<std::size_t>(keptFloatsPerPosition() * length));
        float* into = kv.data();
        for (const auto& layer : cache_) {
            for (const auto* part : {&layer.keys, &layer.values}) {
                for (std::int64_t g = 0; g < c.kvHeads; ++g, into += length * c.headDim)
                    std::memcpy(into, part->data() + g * capacity_ * c.headDim,
                                static_cast<std::size_t>(length * c.headDim) * sizeof(float));
            }
        }
        keep(prefix, std::move(kv));
    }

    bool keepPrefix(const std::vector<std::int32_t>& prefix, std::vector<float> values) override {
        if (prefix.empty()) return false;
        checkIds(prefix);
        if (values.size() != static_cast<std::size_t>(keptFloatsPerPosition()) * prefix.size()) return false;
        ++uses_;
        for (auto& k : kept_)
            if (k.ids == prefix) {
                k.used = uses_;
                return true;
            }
        keep(prefix, std::move(values));
        return true;
    }

    std::size_t readAhead(const std::vector<std::int32_t>& ids, std::size_t most,
                          const std::function<bool()>& stop) override {
        if (ids.empty()) return 0;
        checkIds(ids);
        const std::size_t shared = sharedWith(ids, ids.size());
        cachedIds_.resize(shared);
        if (shared == ids.size() || most == 0) return shared;
        const std::size_t end = std::min(ids.size(), shared + most);
        c10::InferenceMode inference;
        reserve(static_cast<std::int64_t>(ids.size()));
        // No logits: the next prompt reads its own last token again for them.
        if (!forward(std::vector<std::int32_t>(ids.begin() + static_cast<std::ptrdiff_t>(shared),
                                               ids.begin() + static_cast<std::ptrdiff_t>(end)),
                     true, &stop, false))
            return shared;
        return end;
    }

    bool keeps(const std::vector<std::int32_t>& prefix) const override {
        return std::any_of(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.ids == prefix; });
    }

    std::shared_ptr<const std::vector<float>> keptValues(const std::vector<std::int32_t>& prefix) const override {
        for (const auto& k : kept_)
            if (k.ids == prefix) return k.kv;
        return nullptr;
    }

    std::int64_t keptFloatsPerPosition() const override {
        return static_cast<std::int64_t>(layers_.size()) * 2 * config_.kvHeads * config_.headDim;
    }

    std::int64_t positionsRead() const override { return positionsRead_; }

    void forget() override {
        cachedIds_.clear();
        kept_.clear();
    }

    void setThreads(int threads) override {
        threads_ = std::max(1, threads);
        arena_ = std::make_unique<tbb::task_arena>(threads_);
    }

private:
    // Left as they come: a position is written before anything reads it
    // (the cache's ids say how many are), so zeroing the room made for a
    // request's answer is a pass over memory it may never touch.
    struct Cache {
        std::vector<float, Uninitialised<float>> keys, values;  // [kvHeads, capacity, headDim]
    };
    // A kept beginning: its ids and each layer's keys then values, [kvHeads, length, headDim].
    struct Kept {
        std::vector<std::int32_t> ids;
        std::uint64_t used = 0;
        std::shared_ptr<const std::vector<float>> kv;
    };

    void keep(const std::vector<std::int32_t>& prefix, std::vector<float> kv) {
        if (static_cast<int>(kept_.size()) >= mostKeptPrefixes)
            kept_.erase(std::min_element(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) { return a.used < b.used; }));
        kept_.push_back(Kept{prefix, uses_, std::make_shared<const std::vector<float>>(std::move(kv))});
    }

    void checkIds(const std::vector<std::int32_t>& ids) const {
        if (ids.empty()) fail("the prompt has no tokens");
        for (std::int32_t id : ids)
            if (id < 0 || id >= config_.vocab) fail("the prompt holds a token outside the vocabulary");
    }

    // How many of the cache's first positions `ids` begins with, at most `most`.
    std::size_t sharedWith(const std::vector<std::int32_t>& ids, std::size_t most) const {
        std::size_t n = 0;
        while (n < most && n < cachedIds_.size() && cachedIds_[n] == ids[n]) ++n;
        return n;
    }

    // Reads `prompt` after what the cache or a kept beginning already holds of
    // it, room left for `more` tokens; leaves the last one's logits. The last
    // prompt token is always read again, for its logits.
    void read(const std::vector<std::int32_t>& prompt, int more) {
        std::size_t shared = sharedWith(prompt, prompt.size() - 1);
        Kept* best = nullptr;
        for (auto& k : kept_)
            if (k.ids.size() > shared && k.ids.size() < prompt.size() && (!best || k.ids.size() > best->ids.size()) &&
                std::equal(k.ids.begin(), k.ids.end(), prompt.begin()))
                best = &k;
        cachedIds_.resize(best ? 0 : shared);
        reserve(static_cast<std::int64_t>(prompt.size()) + more);
        if (best) {
            const auto& c = config_;
            const auto length = static_cast<std::int64_t>(best->ids.size());
            const float* from = best->kv->data();
            for (std::size_t li = 0; li < cache_.size(); ++li) {
                float* parts[2] = {cache_[li].keys.data(), cache_[li].values.data()};
                for (int part = 0; part < 2; ++part)
                    for (std::int64_t g = 0; g < c.kvHeads; ++g, from += length * c.headDim)
                        std::memcpy(parts[part] + g * capacity_ * c.headDim, from,
                                    static_cast<std::size_t>(length * c.headDim) * sizeof(float));
            }
            cachedIds_ = best->ids;
            shared = best->ids.size();
            best->used = ++uses_;
        }
        forward(std::vector<std::int32_t>(prompt.begin() + static_cast<std::ptrdiff_t>(shared), prompt.end()), true);
    }

    template <class Body>
    void inParallel(std::int64_t count, std::int64_t grain, const Body& body) {
        if (threads_ <= 1 || count <= grain) {
            body(std::int64_t{0}, count);
            return;
        }
        arena_->execute([&] {
            tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, count, grain),
                              HandOff::spread([&](const tbb::blocked_range<std::int64_t>& r) { body(r.begin(), r.end()); }));
        });
    }

    // y[t, rows] = x[t, cols] · mᵀ. Long prompts take the widened blocks and
    // libtorch's product, generated tokens and short prompts the brain-float
    // kernel.
    void apply(const Matrix& m, const float* x, std::int64_t t, float* y, bool prompt) {
        const std::int64_t rows = m.rows, cols = m.cols;
        if (m.brain.empty()) {
            torch::Tensor out = torch::from_blob(y, {t, rows});
            torch::mm_out(out, torch::from_blob(const_cast<float*>(x), {t, cols}),
                          torch::from_blob(const_cast<float*>(m.wide.data()), {rows, cols}).t());
            return;
        }
        // A few prompt tokens (a request's own after its kept beginning) go
        // through the kernel too: each task's rows stay in cache from one
        // token to the next, so the weights are read once, where widening
        // every block for a product of a few rows costs more than the product.
        if (!prompt || t <= fewPromptTokens) {
            // A few tokens share each widened row (the same sums as one token at a time).
            inParallel(rows, tokenRowGrain, [&](std::int64_t begin, std::int64_t end) {
                for (std::int64_t first = begin; first < end; first += tokenRowGrain)
                    m.eachRun(first, std::min(first + tokenRowGrain, end),
                              [&](const std::uint16_t* data, std::int64_t from, std::int64_t to) {
                                  csimd_bf16_rows_dot_tokens(data, to - from, cols, cols, x, t, cols, y + from, rows);
                              });
            });
            return;
        }
        const std::int64_t blocks = (rows + promptRowBlock - 1) / promptRowBlock;
        inParallel(blocks, 1, [&](std::int64_t firstBlock, std::int64_t endBlock) {
            std::vector<float> widenedRows(static_cast<std::size_t>(promptRowBlock * cols));
            const torch::Tensor input = torch::from_blob(const_cast<float*>(x), {t, cols});
            for (std::int64_t b = firstBlock; b < endBlock; ++b) {
                const std::int64_t begin = b * promptRowBlock, count = std::min(promptRowBlock, rows - begin);
                m.eachRun(begin, begin + count, [&](const std::uint16_t* data, std::int64_t from, std::int64_t to) {
                    csimd_bf16_to_f32(data, widenedRows.data() + (from - begin) * cols, (to - from) * cols);
                });
                const torch::Tensor w = torch::from_blob(widenedRows.data(), {count, cols});
                torch::Tensor out = torch::from_blob(y + begin, {t, count}, {rows, 1});
                torch::mm_out(out, input, w.t());
            }
        });
    }

    void rmsNorm(const float* x, const std::vector<float>& w, float* out, std::int64_t t) const {
        const std::int64_t n = config_.hidden;
        for (std::int64_t i = 0; i < t; ++i) {
            const float* row = x + i * n;
            double squares = 0;
            for (std::int64_t j = 0; j < n; ++j) squares += static_cast<double>(row[j]) * row[j];
            const float variance = static_cast<float>(squares / static_cast<double>(n));
            const float scale = 1.0f / std::sqrt(variance + static_cast<float>(config_.eps));
            for (std::int64_t j = 0; j < n; ++j) out[i * n + j] = w[static_cast<std::size_t>(j)] * (row[j] * scale);
        }
    }

    // Rotates one head's vector for its position, as rotate_half does.
    void rotate(float* v, const float* cos, const float* sin) const {
        const std::int64_t half = config_.headDim / 2;
        for (std::int64_t j = 0; j < half; ++j) {
            const float a = v[j], b = v[j + half];
            const float first = a * cos[j] + -b * sin[j];
            const float second = b * cos[j + half] + a * sin[j + half];
            v[j] = first;
            v[j + half] = second;
        }
    }

    void reserve(std::int64_t positions) {
        const auto& c = config_;
        if (positions <= capacity_) return;
        const std::int64_t grown = std::max(positions, capacity_ * 2);
        const std::int64_t used = static_cast<std::int64_t>(cachedIds_.size());
        for (auto& layer : cache_) {
            for (auto* part : {&layer.keys, &layer.values}) {
                std::vector<float, Uninitialised<float>> more(static_cast<std::size_t>(c.kvHeads * grown * c.headDim));
                for (std::int64_t g = 0; g < c.kvHeads && used > 0; ++g)
                    std::memcpy(more.data() + g * grown * c.headDim, part->data() + g * capacity_ * c.headDim,
                                static_cast<std::size_t>(used * c.headDim) * sizeof(float));
                *part = std::move(more);
            }
        }
        capacity_ = grown;
    }

    // Reads `ids` after the cached positions; leaves the last one's logits
    // when asked to. False, the cache's ids as they were, when `stop` said so
    // before a layer.
    bool forward(const std::vector<std::int32_t>& ids, bool prompt, const std::function<bool()>* stop = nullptr,
                 bool logits = true) {
        const auto& c = config_;
        const auto t = static_cast<std::int64_t>(ids.size());
        const auto start = static_cast<std::int64_t>(cachedIds_.size());
        const std::int64_t total = start + t;
        const std::int64_t d = c.headDim, qOut = c.heads * d, kvOut = c.kvHeads * d, qkvOut = qOut + 2 * kvOut;
        const std::int64_t groups = c.heads / c.kvHeads;
        const float scaling = static_cast<float>(1.0 / std::sqrt(static_cast<double>(d)));

        x_.resize(static_cast<std::size_t>(t * c.hidden));
        h_.resize(x_.size());
        qkv_.resize(static_cast<std::size_t>(t * qkvOut));
        grouped_.resize(static_cast<std::size_t>(t * qOut));
        attended_.resize(static_cast<std::size_t>(t * qOut));
        ffn_.resize(static_cast<std::size_t>(t * 2 * c.intermediate));
        for (std::int64_t i = 0; i < t; ++i) embed_.row(ids[static_cast<std::size_t>(i)], x_.data() + i * c.hidden);

        // cos and sin of every new position: [t, headDim], each half the same angles.
        angles_.resize(static_cast<std::size_t>(2 * t * d));
        float* cos = angles_.data();
        float* sin = angles_.data() + t * d;
        for (std::int64_t i = 0; i < t; ++i)
            for (std::int64_t j = 0; j < d; ++j) {
                const float angle = static_cast<float>(start + i) * invFreq_[static_cast<std::size_t>(j % (d / 2))];
                cos[i * d + j] = std::cos(angle);
                sin[i * d + j] = std::sin(angle);
            }
        torch::Tensor mask;
        if (t > 1) {
            // Position i sees the cache and itself, never what follows; a row
            // per query head of a group.
            mask = torch::full({t, total}, -std::numeric_limits<float>::infinity())
                           .triu(start + 1)
                           .repeat_interleave(groups, 0);
        }

        for (std::size_t li = 0; li < layers_.size(); ++li) {
            if (stop && *stop && (*stop)()) return false;
            Layer& l = layers_[li];
            Cache& kv = cache_[li];
            rmsNorm(x_.data(), l.inputNorm, h_.data(), t);
            apply(l.qkv, h_.data(), t, qkv_.data(), prompt);
            for (std::int64_t i = 0; i < t; ++i) {
                float* row = qkv_.data() + i * qkvOut;
                for (std::int64_t h = 0; h < c.heads + c.kvHeads; ++h) rotate(row + h * d, cos + i * d, sin + i * d);
                for (std::int64_t g = 0; g < c.kvHeads; ++g) {
                    const std::size_t at = static_cast<std::size_t>((g * capacity_ + start + i) * d);
                    std::memcpy(kv.keys.data() + at, row + qOut + g * d, static_cast<std::size_t>(d) * sizeof(float));
                    std::memcpy(kv.values.data() + at, row + qOut + kvOut + g * d, static_cast<std::size_t>(d) * sizeof(float));
                    // The group's query heads in a row, [kv, t * groups, d].
                    for (std::int64_t k = 0; k < groups; ++k)
                        std::memcpy(grouped_.data() + ((g * t + i) * groups + k) * d, row + (g * groups + k) * d,
                                    static_cast<std::size_t>(d) * sizeof(float));
                }
            }
            const torch::Tensor queries = torch::from_blob(grouped_.data(), {c.kvHeads, t * groups, d});
            const torch::Tensor keys = torch::from_blob(kv.keys.data(), {c.kvHeads, total, d}, {capacity_ * d, d, 1});
            const torch::Tensor values = torch::from_blob(kv.values.data(), {c.kvHeads, total, d}, {capacity_ * d, d, 1});
            torch::Tensor weights = torch::bmm(queries, keys.transpose(1, 2)) * scaling;
            if (mask.defined()) weights = weights + mask;
            weights = torch::softmax(weights, -1, torch::kFloat);
            const torch::Tensor out = torch::bmm(weights, values);  // [kv, t * groups, d]
            const float* o = out.data_ptr<float>();
            for (std::int64_t g = 0; g < c.kvHeads; ++g)
                for (std::int64_t i = 0; i < t; ++i)
                    std::memcpy(attended_.data() + i * qOut + g * groups * d, o + (g * t + i) * groups * d,
                                static_cast<std::size_t>(groups * d) * sizeof(float));
            apply(l.o, attended_.data(), t, h_.data(), prompt);
            for (std::size_t j = 0; j < x_.size(); ++j) x_[j] += h_[j];

            rmsNorm(x_.data(), l.postNorm, h_.data(), t);
            apply(l.gateUp, h_.data(), t, ffn_.data(), prompt);
            const std::int64_t inner = c.intermediate;
            for (std::int64_t i = 0; i < t; ++i) {
                float* gate = ffn_.data() + i * 2 * inner;
                float* up = gate + inner;
                // SiLU of the gate times the up projection, into the gate's place
                // of a [t, intermediate] input.
                float* into = ffn_.data() + i * inner;
                for (std::int64_t j = 0; j < inner; ++j) {
                    const float silu = gate[j] / (1.0f + std::exp(-gate[j]));
                    into[j] = silu * up[j];
                }
            }
            apply(l.down, ffn_.data(), t, h_.data(), prompt);
            for (std::size_t j = 0; j < x_.size(); ++j) x_[j] += h_[j];
        }
        cachedIds_.insert(cachedIds_.end(), ids.begin(), ids.end());
        positionsRead_ += t;
        if (!logits) return true;

        rmsNorm(x_.data() + (t - 1) * c.hidden, norm_, h_.data(), 1);
        logits_.resize(static_cast<std::size_t>(c.vocab));
        apply(tiedHead_ ? embed_ : head_, h_.data(), 1, logits_.data(), false);
        return true;
    }

    LlamaConfig config_;
    // The weight file's mapping, which the brain-float matrices read.
    std::shared_ptr<const void> mapping_;
    Matrix embed_, head_;
    bool tiedHead_ = false;
    std::vector<float> norm_, invFreq_;
    std::vector<Layer> layers_;

    int threads_ = 1;
    std::unique_ptr<tbb::task_arena> arena_;

    // The key-value cache and the ids it holds, position by position.
    std::vector<Cache> cache_;
    std::int64_t capacity_ = 0;
    std::vector<std::int32_t> cachedIds_;
    std::vector<Kept> kept_;
    std::uint64_t uses_ = 0;
    std::int64_t positionsRead_ = 0;

    // Work space of one step, kept between steps.
    std::vector<float> x_, h_, qkv_, grouped_, attended_, ffn_, angles_, logits_;
};

}  // namespace llama

}  // namespace velk

extern "C" __attribute__((visibility("default"))) velk::LanguageDecoder* velk_language_decoder_make(
        const char* folder, const std::function<bool()>* stop) {
    try {
        return new velk::llama::LlamaDecoder(folder, stop);
    } catch (const velk::llama::Stopped&) {
        return nullptr;
    } catch (const c10::Error& error) {
        // libtorch's own message runs on with its source lines and stack.
        const std::string text = error.what_without_backtrace();
        velk::llama::fail(text.substr(0, text.find('\n')));
    }
}
