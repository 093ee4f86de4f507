// The HTSAT audio encoder of the CLAP checkpoint, written against
// libtorch's tensor functions, its runs spread over the TBB threads.

#include <torch/torch.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "Vectors/csimd_softmax.h"
#include "VelkCore/Support/Concurrency/HandOff.hpp"
#include "VelkTorch/Clap/ClapLayers.hpp"
#include "VelkTorch/Support/ScratchBlocks.hpp"

// OpenBLAS, the same libtorch multiplies with.
extern "C" void sgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
                       const float* alpha, const float* a, const int* lda, const float* b, const int* ldb,
                       const float* beta, float* c, const int* ldc);

namespace velk::clap {

namespace {

struct BatchNorm {
    Tensor weight, bias, mean, var;
    void load(const Weights& w, const std::string& name, std::int64_t n) {
        weight = w.get(name + ".weight", {n});
        bias = w.get(name + ".bias", {n});
        mean = w.get(name + ".running_mean", {n});
        var = w.get(name + ".running_var", {n});
    }
    Tensor operator()(const Tensor& x) const { return torch::batch_norm(x, weight, bias, mean, var, false, 0.0, 1e-5, false); }
};

struct Conv {
    Tensor weight, bias;
    std::vector<std::int64_t> stride{1, 1};
    void load(const Weights& w, const std::string& name, const Shape& shape, std::vector<std::int64_t> s) {
        weight = w.get(name + ".weight", shape);
        bias = w.get(name + ".bias", {shape[0]});
        stride = std::move(s);
    }
    Tensor operator()(const Tensor& x) const { return torch::conv2d(x, weight, bias, stride); }
};

// ---- HTSAT audio encoder ---------------------------------------------------

Tensor windowPartition(const Tensor& x, std::int64_t window) {
    const auto b = x.size(0), h = x.size(1), w = x.size(2), c = x.size(3);
    return x.view({b, h / window, window, w / window, window, c}).permute({0, 1, 3, 2, 4, 5}).reshape({-1, window * window, c});
}

// ---- one audio run across the TBB threads -------------------------------------

// Audio runs in flight in the process. A run spreads its work over the TBB
// threads while at most half the arena's threads are taken by runs: a lone
// clip (the warm-up, a recording to match, a file dropped on the window) gets
// the idle cores, and runs that already fill the cores, the indexing slots',
// keep to their own thread rather than contend for the same ones. Asked at
// every step, so a run stops spreading as soon as others start.
std::atomic<int> audioRuns{0};

struct Running {
    Running() { audioRuns.fetch_add(1, std::memory_order_relaxed); }
    ~Running() { audioRuns.fetch_sub(1, std::memory_order_relaxed); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

// A run told to stop between its steps; caught where the run began.
struct Stopped {};

// The steps of one run, each in parts: across the process's TBB threads, or
// one after the other on the caller's.
class RunParts {
public:
    // `stop` (may be null) is asked between the run's steps, on the caller's thread.
    explicit RunParts(const std::function<bool()>* stop = nullptr)
        : scratch_(torchsupport::ScratchShare::ofThisThread()), stop_(stop) {}

    // Throws Stopped once the run's owner wants it to stop.
    void stopIfAsked() const {
        if (stop_ && *stop_ && (*stop_)()) throw Stopped{};
    }

    static bool spreads() {
        const int threads = tbb::this_task_arena::max_concurrency();
        return threads > 1 && audioRuns.load(std::memory_order_relaxed) * 2 <= threads;
    }

    template <class Body>
    void each(bool spread, std::int64_t count, const Body& body) const {
        if (!spread || count < 2) {
            for (std::int64_t i = 0; i < count; ++i) body(i);
            return;
        }
        // Isolated, as the text model's layers: a caller waiting for its parts
        // takes no other work of its arena.
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, count, 1),
                              HandOff::spread([&](const tbb::blocked_range<std::int64_t>& r) {
                                  // The caller's inference tensors are written,
                                  // and its temporaries' blocks used, from here too.
                                  c10::InferenceMode inference;
                                  torchsupport::ScratchShare::Joined joined(scratch_);
                                  for (std::int64_t i = r.begin(); i < r.end(); ++i) body(i);
                              }));
        });
    }

    // body(first, count) over rows [0, total): in blocks of `block` rows
    // across the threads, or all at once on this one.
    template <class Body>
    void rows(std::int64_t total, std::int64_t block, const Body& body) const {
        const bool spread = spreads();
        const std::int64_t size = spread ? std::max<std::int64_t>(1, block) : total;
        each(spread, (total + size - 1) / size,
             [&](std::int64_t i) { body(i * size, std::min(size, total - i * size)); });
    }

private:
    torchsupport::ScratchShare scratch_;
    const std::function<bool()>* stop_;
};

// The tiles of x [m, k] · weightᵀ [k, n] on several threads: blocks of rows
// (tokens) and of columns (outputs), enough of them for the threads to share,
// each as near square as the shape allows. Every tile packs its rows and its
// columns of the weights anew for BLAS, so a thin tile spends its time
// copying: the first stages' 4096 tokens of width 96 split by rows, the last
// stage's 64 tokens by columns. A step on one thread runs whole: tiles cost
// that thread some 6 % of a run.
struct Tile {
    std::int64_t row, rows, column, columns;
};

constexpr std::int64_t wantedParts = 8;
// The rows of a step that only reads and writes memory, a part.
constexpr std::int64_t rowBlock = 256;
// About 40 microseconds of one core's products: far above a task's cost.
constexpr double smallestTile = 2e6;

std::vector<Tile> tilesOf(std::int64_t m, std::int64_t n, std::int64_t k) {
    auto split = [](std::int64_t size, std::int64_t parts) { return ((size + parts - 1) / parts + 15) / 16 * 16; };
    std::int64_t rows = m, columns = n;
    double best = 2.0;  // above any 1/rows + 1/columns
    std::int64_t mostParts = 1;
    for (std::int64_t rp = 1; rp <= 64; rp *= 2) {
        for (std::int64_t cp = 1; cp <= 64; cp *= 2) {
            const std::int64_t r = std::min(m, split(m, rp)), c = std::min(n, split(n, cp));
            if (2.0 * double(r) * double(c) * double(k) < smallestTile && (rp > 1 || cp > 1)) continue;
            const std::int64_t parts = ((m + r - 1) / r) * ((n + c - 1) / c);
            const double cost = 1.0 / double(r) + 1.0 / double(c);
            // Enough parts, cheapest packing; short of enough, the most parts.
            const bool enough = parts >= wantedParts, hadEnough = mostParts >= wantedParts;
            if ((enough && (!hadEnough || cost < best)) || (!enough && !hadEnough && parts > mostParts)) {
                rows = r;
                columns = c;
                best = cost;
                mostParts = parts;
            }
        }
    }
    std::vector<Tile> tiles;
    for (std::int64_t r = 0; r < m; r += rows)
        for (std::int64_t c = 0; c < n; c += columns)
            tiles.push_back({r, std::min(rows, m - r), c, std::min(columns, n - c)});
    return tiles;
}

// layer(x) in tiles across the threads, or as one product on this one.
std::vector<Tile> tilesFor(bool spread, const Linear& layer, const Tensor& x) {
    if (!spread) return {{0, x.size(0), 0, layer.weight.size(0)}};
    return tilesOf(x.size(0), layer.weight.size(0), x.size(1));
}

// layer(x [m, k]); then(tile, its product) takes each tile's product, a
// [rows, columns] tensor.
template <class Then>
void linearTiles(const RunParts& parts, const Linear& layer, const Tensor& x, const Then& then) {
    const bool spread = RunParts::spreads();
    const auto tiles = tilesFor(spread, layer, x);
    parts.each(spread, std::int64_t(tiles.size()), [&](std::int64_t i) {
        const Tile& t = tiles[std::size_t(i)];
        const Tensor rows = x.narrow(0, t.row, t.rows), weight = layer.weight.narrow(0, t.column, t.columns).t();
        then(t, layer.bias.defined() ? torch::addmm(layer.bias.narrow(0, t.column, t.columns), rows, weight)
                                     : torch::mm(rows, weight));
    });
}

// out [m, n] = layer(x [m, k]), each tile written in place.
Tensor linearTiles(const RunParts& parts, const Linear& layer, const Tensor& x) {
    Tensor out = torch::empty({x.size(0), layer.weight.size(0)});
    const bool spread = RunParts::spreads();
    const auto tiles = tilesFor(spread, layer, x);
    parts.each(spread, std::int64_t(tiles.size()), [&](std::int64_t i) {
        const Tile& t = tiles[std::size_t(i)];
        Tensor part = out.narrow(0, t.row, t.rows).narrow(1, t.column, t.columns);
        const Tensor rows = x.narrow(0, t.row, t.rows), weight = layer.weight.narrow(0, t.column, t.columns).t();
        if (layer.bias.defined())
            torch::addmm_out(part, layer.bias.narrow(0, t.column, t.columns), rows, weight);
        else
            torch::mm_out(part, rows, weight);
    });
    return out;
}

// The scores of this many floats at a time (128 KB): a few windows' heads,
// which stay in the core's cache from their product through the softmax to
// the product with the values.
constexpr std::int64_t chunkScores = 32768;

// Window attention read straight from the projections' rows: each window's
// head is a strided block of q, k and v ([windows · n, channels]), so the
// products take it in place and write the context in the layout the output
// projection reads. libtorch's batched product would copy every head out and
// pay its own dispatch for each of the run's 2,400 small products twice.
// BLAS is column-major: a row-major block is its transpose there. One call
// answers windows [w0, w0 + wc) and their heads [h0, h0 + hc). bias:
// [heads, n, n]; mask: [windows, n, n] or undefined. Each head's scores start
// as its bias (and the window's mask), and the product adds to them; their
// softmax is our own kernel's, libtorch's taking 1.3 ns an element on one
// core, most of it its exponential.
void windowAttention(const Tensor& q, const Tensor& k, const Tensor& v, Tensor& context, std::int64_t n,
                     std::int64_t heads, float scale, const Tensor& bias, const Tensor& mask, std::int64_t w0,
                     std::int64_t wc, std::int64_t h0, std::int64_t hc) {
    const auto c = context.size(1), headSize = c / heads, square = n * n;
    const int rows = int(n), inner = int(headSize), in = int(q.stride(0)), out = int(context.stride(0));
    const float one = 1, zero = 0;
    const std::int64_t chunk = std::max<std::int64_t>(1, std::min(wc, chunkScores / (hc * square)));
    Tensor scores = torch::empty({chunk, hc, n, n});
    const float* qs = q.data_ptr<float>();
    const float* ks = k.data_ptr<float>();
    const float* vs = v.data_ptr<float>();
    const float* biases = bias.data_ptr<float>();
    const float* masks = mask.defined() ? mask.data_ptr<float>() : nullptr;
    float* contexts = context.data_ptr<float>();
    for (std::int64_t first = 0; first < wc; first += chunk) {
        const std::int64_t count = std::min(chunk, wc - first);
        Tensor part = scores.narrow(0, 0, count);
        float* weights = part.data_ptr<float>();
        for (std::int64_t w = 0; w < count; ++w) {
            const std::int64_t window = w0 + first + w;
            for (std::int64_t h = 0; h < hc; ++h) {
                float* s = weights + (w * hc + h) * square;
                const float* b = biases + (h0 + h) * square;
                if (masks) {
                    const float* m = masks + window * square;
                    for (std::int64_t i = 0; i < square; ++i) s[i] = b[i] + m[i];
                } else {
                    std::copy(b, b + square, s);
                }
                const std::int64_t at = window * n * in + (h0 + h) * headSize;
                sgemm_("T", "N", &rows, &rows, &inner, &scale, ks + at, &in, qs + at, &in, &one, s, &rows);
            }
        }
        csimd_f32_softmax_rows(weights, count * hc * n, n, n);
        for (std::int64_t w = 0; w < count; ++w) {
            const std::int64_t window = w0 + first + w;
            for (std::int64_t h = 0; h < hc; ++h) {
                const float* s = weights + (w * hc + h) * square;
                const std::int64_t at = window * n * in + (h0 + h) * headSize;
                sgemm_("N", "N", &inner, &rows, &rows, &one, vs + at, &in, s, &rows, &zero,
                       contexts + window * n * out + (h0 + h) * headSize, &out);
            }
        }
    }
}

class AudioEncoder {
public:
    AudioEncoder(const ClapAudioConfig& c, const Weights& w)
        : embed_(c.embed), window_(c.window), spec_(c.spec), mels_(c.mels), patch_(c.patch), fusion_(c.fusion) {
        const auto& depths = c.depths;
        const auto& heads = c.heads;
        const double eps = c.eps, mlpRatio = c.mlpRatio;
        const auto affRatio = c.affRatio;
        freqRatio_ = spec_ / mels_;
        const std::string p = "audio_model.audio_encoder.";
        melNorm_.load(w, p + "batch_norm", mels_);
        patchProj_.load(w, p + "patch_embed.proj", {embed_, 1, patch_, patch_}, {patch_, patch_});
        patchNorm_.load(w, p + "patch_embed.norm", embed_, 1e-5);
        if (fusion_) {
            melConv_.load(w, p + "patch_embed.mel_conv2d", {embed_, 1, patch_, patch_ * 3}, {patch_, patch_ * 3});
            const std::int64_t inner = embed_ / affRatio;
            const std::string f = p + "patch_embed.fusion_model.";
            localA_.load(w, f + "local_att.0", {inner, embed_, 1, 1}, {1, 1});
            localBnA_.load(w, f + "local_att.1", inner);
            localB_.load(w, f + "local_att.3", {embed_, inner, 1, 1}, {1, 1});
            localBnB_.load(w, f + "local_att.4", embed_);
            globalA_.load(w, f + "global_att.1", {inner, embed_, 1, 1}, {1, 1});
            globalBnA_.load(w, f + "global_att.2", inner);
            globalB_.load(w, f + "global_att.4", {embed_, inner, 1, 1}, {1, 1});
            globalBnB_.load(w, f + "global_att.5", embed_);
        }
        std::int64_t resolution = spec_ / patch_;
        std::int64_t dim = embed_;
        for (std::size_t i = 0; i < depths.size(); ++i) {
            Stage stage;
            stage.dim = dim;
            stage.heads = heads[i];
            stage.resolution = resolution;
            stage.window = std::min(window_, resolution);
            const std::int64_t shift = resolution <= window_ ? 0 : window_ / 2;
            const auto hidden = static_cast<std::int64_t>(static_cast<double>(dim) * mlpRatio);
            for (std::int64_t j = 0; j < depths[i]; ++j) {
                const std::string b = p + "layers." + std::to_string(i) + ".blocks." + std::to_string(j) + ".";
                Block block;
                block.shift = j % 2 == 0 ? 0 : shift;
                block.before.load(w, b + "layernorm_before", dim, eps);
                block.query.load(w, b + "attention.self.query", dim, dim);
                block.key.load(w, b + "attention.self.key", dim, dim);
                block.value.load(w, b + "attention.self.value", dim, dim);
                const Tensor table = w.get(b + "attention.self.relative_position_bias_table",
                                           {(2 * window_ - 1) * (2 * window_ - 1), heads[i]});
                block.positionBias = relativeBias(table, heads[i]);
                block.attentionOut.load(w, b + "attention.output.dense", dim, dim);
                block.after.load(w, b + "layernorm_after", dim, eps);
                block.intermediate.load(w, b + "intermediate.dense", dim, hidden);
                block.output.load(w, b + "output.dense", hidden, dim);
                if (block.shift > 0) block.mask = shiftMask(resolution, stage.window, block.shift);
                block.order = windowOrder(resolution, stage.window, block.shift);
                stage.blocks.push_back(std::move(block));
            }
            if (i + 1 < depths.size()) {
                stage.mergeNorm.load(w, p + "layers." + std::to_string(i) + ".downsample.norm", 4 * dim, 1e-5);
                stage.merge.load(w, p + "layers." + std::to_string(i) + ".downsample.reduction", 4 * dim, 2 * dim, false);
                stage.merges = true;
                resolution = (resolution + 1) / 2;
                dim *= 2;
            }
            stages_.push_back(std::move(stage));
        }
        finalNorm_.load(w, p + "norm", dim, 1e-5);
        projection_.load(w, "audio_projection", dim, c.projection, c.projectionGelu);
    }

    std::int64_t mels() const { return mels_; }

    // mel: [1, 1, frames, mels] decibels.
    Tensor forward(const Tensor& mel, const RunParts& parts) const {
        // Before anything is made: a pass that waited for its slot may be stopped already.
        parts.stopIfAsked();
        // The checkpoint's batch norm runs over the mel bands.
        Tensor x = melNorm_(mel.transpose(1, 3)).transpose(1, 3);  // [1, 1, T, F]
        const std::int64_t width = spec_ * freqRatio_, height = spec_ / freqRatio_;
        if (x.size(2) > width) fail("input \"mel\" has more frames than the model's window");
        if (x.size(2) < width) x = torch::upsample_bicubic2d(x, {width, x.size(3)}, true);
        if (x.size(3) < height) x = torch::upsample_bicubic2d(x, {x.size(2), height}, true);
        // Time folded into rows: [1, 1, spec, spec].
        const auto t = x.size(2), f = x.size(3);
        x = x.reshape({1, freqRatio_, t / freqRatio_, f}).permute({0, 1, 3, 2}).contiguous().reshape({1, 1, f * freqRatio_, t / freqRatio_});

        Tensor h = patchProj_(x);  // [1, embed, g, g]
        if (fusion_) {
            // The fused checkpoint's feature extractor hands a single clip the
            // same spectrogram as its global view and its three local views,
            // flagged as long, so the fusion path always runs.
            const Tensor local = melConv_(x.expand({3, 1, x.size(2), x.size(3)}).contiguous());  // [3, embed, g, g/3]
            Tensor l = local.unsqueeze(0).permute({0, 2, 3, 1, 4}).contiguous().flatten(3);
            l = torch::constant_pad_nd(l, {0, h.size(-1) - l.size(-1)}, 0.0);
            const Tensor sum = h + l;
            Tensor localAtt = localBnB_(localB_(torch::relu(localBnA_(localA_(sum)))));
            Tensor globalAtt = globalBnB_(globalB_(torch::relu(globalBnA_(globalA_(torch::adaptive_avg_pool2d(sum, {1, 1}))))));
            const Tensor weight = torch::sigmoid(localAtt + globalAtt);
            h = 2 * h * weight + 2 * l * (1 - weight);
        }
        h = patchNorm_(h.flatten(2).transpose(1, 2))[0];  // [g*g, embed]
        parts.stopIfAsked();
        for (const auto& stage : stages_) h = stage.forward(h, parts);
        h = finalNorm_(h.unsqueeze(0));
        // The checkpoint's grouped pooling is a mean over every token.
        const Tensor pooled = h.mean(1);
        return normalised(projection_(pooled)[0]);
    }

private:
    // Where a block's windows take their tokens from: the grid padded to
    // whole windows and rolled by the block's shift, read window by window.
    struct WindowOrder {
        Tensor order;    // [slots] the token each window slot reads (a padding slot: token 0)
        Tensor slotOf;   // [tokens] the slot that holds each token
        Tensor padding;  // [slots, 1] 0 at padding slots, 1 elsewhere; undefined without padding
    };

    static WindowOrder windowOrder(std::int64_t r, std::int64_t window, std::int64_t shift) {
        const std::int64_t rp = r + (window - r % window) % window, across = rp / window, n = window * window;
        std::vector<std::int64_t> order(std::size_t(rp * rp)), slotOf(std::size_t(r * r));
        std::vector<float> padding(order.size(), 1.0f);
        bool padded = false;
        for (std::int64_t slot = 0; slot < rp * rp; ++slot) {
            const std::int64_t win = slot / n, at = slot % n;
            const std::int64_t y = win / across * window + at / window, x = win % across * window + at % window;
            // Rolled back by the shift: torch::roll(x, -shift) reads i + shift.
            const std::int64_t sy = (y + shift) % rp, sx = (x + shift) % rp;
            if (sy >= r || sx >= r) {
                padding[std::size_t(slot)] = 0.0f;
                padded = true;
                continue;
            }
            order[std::size_t(slot)] = sy * r + sx;
            slotOf[std::size_t(sy * r + sx)] = slot;
        }
        WindowOrder made{torch::tensor(order, torch::kLong), torch::tensor(slotOf, torch::kLong), {}};
        if (padded) made.padding = torch::tensor(padding).view({-1, 1});
        return made;
    }

    struct Block {
        std::int64_t shift = 0;
        LayerNorm before, after;
        Linear query, key, value, attentionOut, intermediate, output;
        Tensor positionBias;  // [heads, w*w, w*w]
        Tensor mask;          // [windows, w*w, w*w] or undefined
        WindowOrder order;
    };
    struct Stage {
        std::int64_t dim = 0, heads = 0, resolution = 0, window = 0;
        std::vector<Block> blocks;
        bool merges = false;
        LayerNorm mergeNorm;
        Linear merge;

        // h: [tokens, dim], the stage's grid row by row.
        Tensor forward(Tensor h, const RunParts& parts) const {
            const std::int64_t r = resolution, c = dim, n = window * window, tokens = r * r;
            const float scale = float(1.0 / std::sqrt(static_cast<double>(c / heads)));
            for (const auto& block : blocks) {
                parts.stopIfAsked();
                const WindowOrder& order = block.order;
                const std::int64_t slots = order.order.size(0), windows = slots / n;
                // The block's input in window order, normalised (padding stays 0).
                Tensor x = torch::empty({slots, c});
                parts.rows(slots, rowBlock, [&](std::int64_t first, std::int64_t count) {
                    Tensor part = x.narrow(0, first, count);
                    part.copy_(block.before(h.index_select(0, order.order.narrow(0, first, count))));
                    if (order.padding.defined()) part.mul_(order.padding.narrow(0, first, count));
                });
                const Tensor q = linearTiles(parts, block.query, x);
                const Tensor k = linearTiles(parts, block.key, x);
                const Tensor v = linearTiles(parts, block.value, x);
                // Across threads: whole windows a part while they are many, a
                // window's heads in groups once they are few.
                Tensor context = torch::empty({slots, c});
                const bool spread = RunParts::spreads();
                const std::int64_t perPart = spread ? std::max<std::int64_t>(1, windows / wantedParts) : windows;
                const std::int64_t headGroups = !spread || windows >= wantedParts ? 1 : std::min(heads, wantedParts / windows);
                const std::int64_t groupHeads = (heads + headGroups - 1) / headGroups;
                const std::int64_t windowParts = (windows + perPart - 1) / perPart;
                parts.each(spread, windowParts * headGroups, [&](std::int64_t i) {
                    const std::int64_t w0 = i / headGroups * perPart, h0 = i % headGroups * groupHeads;
                    windowAttention(q, k, v, context, n, heads, scale, block.positionBias, block.mask, w0,
                                    std::min(perPart, windows - w0), h0, std::min(groupHeads, heads - h0));
                });
                const Tensor attended = linearTiles(parts, block.attentionOut, context);
                parts.stopIfAsked();
                // Back in grid order beside the shortcut, and normalised for the MLP.
                Tensor next = torch::empty({tokens, c}), normed = torch::empty({tokens, c});
                parts.rows(tokens, rowBlock, [&](std::int64_t first, std::int64_t count) {
                    Tensor part = next.narrow(0, first, count);
                    at::add_out(part, h.narrow(0, first, count), attended.index_select(0, order.slotOf.narrow(0, first, count)));
                    normed.narrow(0, first, count).copy_(block.after(part));
                });
                parts.stopIfAsked();
                Tensor inner = linearTiles(parts, block.intermediate, normed);
                // Row by row, where the kernel runs on contiguous memory.
                parts.rows(tokens, (tokens + wantedParts - 1) / wantedParts, [&](std::int64_t first, std::int64_t count) {
                    Tensor part = inner.narrow(0, first, count);
                    at::gelu_(part);
                });
                linearTiles(parts, block.output, inner, [&](const Tile& t, const Tensor& product) {
                    next.narrow(0, t.row, t.rows).narrow(1, t.column, t.columns).add_(product);
                });
                h = next;
            }
            if (!merges) return h;
            Tensor x = h.view({1, r, r, c});
            if (r % 2 == 1) x = torch::constant_pad_nd(x, {0, 0, 0, 1, 0, 1}, 0.0);
            using torch::indexing::None;
            using torch::indexing::Slice;
            const Tensor x0 = x.index({Slice(), Slice(0, None, 2), Slice(0, None, 2), Slice()});
            const Tensor x1 = x.index({Slice(), Slice(1, None, 2), Slice(0, None, 2), Slice()});
            const Tensor x2 = x.index({Slice(), Slice(0, None, 2), Slice(1, None, 2), Slice()});
            const Tensor x3 = x.index({Slice(), Slice(1, None, 2), Slice(1, None, 2), Slice()});
            const Tensor merged = torch::cat({x0, x1, x2, x3}, -1).reshape({-1, 4 * c});
            return linearTiles(parts, merge, mergeNorm(merged));
        }
    };

    Tensor relativeBias(const Tensor& table, std::int64_t heads) const {
        const std::int64_t w = window_;
        std::vector<std::int64_t> index(static_cast<std::size_t>(w * w * w * w));
        for (std::int64_t a = 0; a < w * w; ++a) {
            for (std::int64_t b = 0; b < w * w; ++b) {
                const std::int64_t dy = a / w - b / w + w - 1, dx = a % w - b % w + w - 1;
                index[static_cast<std::size_t>(a * w * w + b)] = dy * (2 * w - 1) + dx;
            }
        }
        const Tensor at = torch::tensor(index, torch::kLong);
        return table.index_select(0, at).view({w * w, w * w, heads}).permute({2, 0, 1}).contiguous();
    }

    static Tensor shiftMask(std::int64_t resolution, std::int64_t window, std::int64_t shift) {
        const std::int64_t r = resolution + (window - resolution % window) % window;
        Tensor image = torch::zeros({1, r, r, 1});
        auto acc = image.accessor<float, 4>();
        auto region = [&](std::int64_t i) { return i < r - window ? 0 : (i < r - shift ? 1 : 2); };
        for (std::int64_t y = 0; y < r; ++y)
            for (std::int64_t x = 0; x < r; ++x) acc[0][y][x][0] = static_cast<float>(region(y) * 3 + region(x));
        const Tensor windows = windowPartition(image, window).squeeze(-1);  // [nW, w*w]
        const Tensor diff = windows.unsqueeze(1) - windows.unsqueeze(2);
        return torch::where(diff != 0, torch::full_like(diff, -100.0f), torch::zeros_like(diff));
    }

    std::int64_t embed_ = 0, window_ = 0, spec_ = 0, mels_ = 0, patch_ = 0, freqRatio_ = 1;
    bool fusion_ = false;
    BatchNorm melNorm_;
    Conv patchProj_, melConv_, localA_, localB_, globalA_, globalB_;
    BatchNorm localBnA_, localBnB_, globalBnA_, globalBnB_;
    LayerNorm patchNorm_, finalNorm_;
    std::vector<Stage> stages_;
    Projection projection_;
};

class ClapAudioModel final : public LoadedModel {
public:
    ClapAudioModel(const fs::path& package, ModelIO io)
        : io_(std::move(io)), weights_(package / "model.safetensors"), encoder_(readAudioConfig(readConfig(package / "config.json")), weights_) {}
    const ModelIO& io() const override { return io_; }
    MLComputeUnits computeUnits() const override { return MLComputeUnits::cpuOnly; }
    ModelPrediction predict(const std::vector<NamedArray>& inputs) const override { return *run(inputs, nullptr); }
    std::optional<ModelPrediction> predictUnless(const std::vector<NamedArray>& inputs,
                                                 const std::function<bool()>& stop) const override {
        return run(inputs, &stop);
    }

private:
    std::optional<ModelPrediction> run(const std::vector<NamedArray>& inputs, const std::function<bool()>* stop) const {
        c10::InferenceMode inference;
        Tensor mel = inputTensor(input(inputs, "mel"), StridedArrayView::ElementType::float32, 4);
        if (mel.size(0) != 1 || mel.size(1) != 1 || mel.size(3) != encoder_.mels()) {
            fail("input \"mel\" must be 1 x 1 x frames x " + std::to_string(encoder_.mels()));
        }
        // The run's large temporaries from blocks it reuses, not fresh pages.
        torchsupport::ScratchScope scratch;
        const Running running;
        try {
            return answer(encoder_.forward(mel.contiguous(), RunParts(stop)));
        } catch (const Stopped&) {
            return std::nullopt;
        }
    }

    ModelIO io_;
    Weights weights_;
    AudioEncoder encoder_;
};

}  // namespace

std::unique_ptr<LoadedModel> makeAudioModel(const fs::path& package, const ModelIO& io) {
    return std::make_unique<ClapAudioModel>(package, io);
}

}  // namespace velk::clap
