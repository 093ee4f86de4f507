/*
 * Turns the text of config.json into two plain structs of sizes, or throws std::runtime_error at
 * the first value it refuses. parseConfig makes the JSON object, and readTextConfig and
 * readAudioConfig each wrap one section of it in a ConfigSection. The section's accessors check a
 * value by itself, its kind and its range, and the readers then check the values against one
 * another. The order of the reads matters, since a value that bounds or divides a later one has to
 * be checked first.
 */
#include "VelkCheckpointFiles/Clap/ClapConfig.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace velk::clap {

namespace {

using Json = nlohmann::json;

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

// The values of one section of config.json, each checked as it is read,
// before any module is built: the first value out of its bounds is one
// sentence naming the file and the field, and no later arithmetic on the
// values can overflow or divide by zero.
class ConfigSection {
public:
    // Keeps a pointer into `root` and no copy, so `root` must outlive the section and stay
    // unchanged. Both readers hold a section only while they run.
    ConfigSection(const Json& root, std::string name) : name_(std::move(name)) {
        auto part = root.find(name_);
        if (part == root.end() || !part->is_object()) fail("config.json has no " + name_);
        section_ = &*part;
    }

    // A count or size, 1 to `most`; `fallback` where the field is absent.
    std::int64_t size(const std::string& field, std::int64_t most, std::optional<std::int64_t> fallback = {}) const {
        // find answers null only where a fallback was given and throws otherwise, so *fallback is
        // never read empty. The fallback is returned as it stands, without the range check.
        const Json* value = find(field, fallback.has_value());
        return value ? bounded(*value, field, 1, most) : *fallback;
    }
    // A token id, 0 to below - 1.
    std::int64_t id(const std::string& field, std::int64_t below, std::optional<std::int64_t> fallback = {}) const {
        // `below` itself is refused: with a vocabulary of 3 the ids 0, 1 and 2 pass.
        const Json* value = find(field, fallback.has_value());
        return value ? bounded(*value, field, 0, below - 1) : *fallback;
    }
    // A list of 1 to `longest` sizes of 1 to `most` each.
    std::vector<std::int64_t> sizes(const std::string& field, std::size_t longest, std::int64_t most) const {
        // Without a fallback find throws rather than answer null, so its result can be
        // dereferenced at once. A JSON null does come through and is refused as not being a list.
        const Json& list = *find(field, false);
        if (!list.is_array() || list.empty() || list.size() > longest) {
            bad(field + " is not a list of 1 to " + std::to_string(longest) + " sizes");
        }
        std::vector<std::int64_t> out;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The index goes into the name, so a bad third entry reads "depths[2] is 0, not 1 to
            // 256".
            out.push_back(bounded(list[i], field + "[" + std::to_string(i) + "]", 1, most));
        }
        return out;
    }
    // A finite number above 0 and at most `most`.
    double positive(const std::string& field, double most) const {
        const Json& value = *find(field, false);
        if (!value.is_number()) bad(field + " is not a number");
        const double number = value.get<double>();
        // Written as a negation so that a NaN, for which both comparisons are false, would be
        // refused too. The limit goes through Json to print as 1.0, where std::to_string would
        // give 1.000000.
        if (!(number > 0 && number <= most)) bad(field + " is " + value.dump() + ", not above 0 and at most " + Json(most).dump());
        return number;
    }
    std::string text(const std::string& field, const std::string& fallback) const {
        const Json* value = find(field, true);
        if (!value) return fallback;
        if (!value->is_string()) bad(field + " is not text");
        return value->get<std::string>();
    }
    bool flag(const std::string& field) const {
        const Json& value = *find(field, false);
        if (!value.is_boolean()) bad(field + " is not true or false");
        return value.get<bool>();
    }

    [[noreturn]] void bad(const std::string& why) const { fail("config.json: " + name_ + "." + why); }

private:
    // Null counts as absent where there is a fallback.
    const Json* find(const std::string& field, bool optional) const {
        auto value = section_->find(field);
        // A null in a required field is passed on, and the caller's check of the kind then refuses
        // it.
        if (value == section_->end() || (optional && value->is_null())) {
            if (optional) return nullptr;
            fail("config.json has no " + name_ + "." + field);
        }
        return &*value;
    }
    std::int64_t bounded(const Json& value, const std::string& field, std::int64_t least, std::int64_t most) const {
        const std::string range = ", not " + std::to_string(least) + " to " + std::to_string(most);
        // The parser stores a number without a minus sign as unsigned. It is compared as unsigned
        // before the conversion to 64 signed bits, which would turn 18446744073709551615 into -1.
        // A number written 16.0 is stored as floating point and is refused below as not whole.
        if (value.is_number_unsigned()) {
            if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(most)) bad(field + " is " + value.dump() + range);
        } else if (value.is_number_integer()) {
            if (value.get<std::int64_t>() < least) bad(field + " is " + value.dump() + range);
        } else {
            bad(field + " is not a whole number");
        }
        const auto number = value.get<std::int64_t>();
        if (number < least || number > most) bad(field + " is " + value.dump() + range);
        return number;
    }

    std::string name_;
    const Json* section_ = nullptr;
};

// Bounds far above any checkpoint of these architectures, low enough that
// every product of them stays inside 64-bit (and most inside 32-bit) sizes.
constexpr std::int64_t maxWidth = 16384;
constexpr std::int64_t maxHeads = 1024;
constexpr std::int64_t maxLayers = 256;
constexpr std::int64_t maxVocabulary = 1 << 24;
constexpr std::int64_t maxPositions = 1 << 16;
constexpr std::int64_t maxSpectrum = 4096;
constexpr std::int64_t maxWindow = 64;

// Each stage after the first doubles the width in readAudioConfig, so eight stages multiply the
// first width by at most 2^7 = 128.
constexpr std::size_t maxStages = 8;

// True for gelu, false for relu. An absent or null field counts as relu, and any other name
// throws.
bool projectionGelu(const ConfigSection& s) {
    const std::string act = s.text("projection_hidden_act", "relu");
    if (act != "relu" && act != "gelu") s.bad("projection_hidden_act names \"" + act + "\", which is not supported");
    return act == "gelu";
}

// Only a check: the structs have no field for this activation, so a name other than gelu has to
// stop the read here.
void checkAct(const ConfigSection& s) {
    const std::string act = s.text("hidden_act", "gelu");
    if (act != "gelu") s.bad("hidden_act names \"" + act + "\", which is not supported");
}

}  // namespace

// The `false` turns the parser's exceptions off, so malformed text comes back as a discarded value
// and gets the same message as a valid text that is, say, a list.
Json parseConfig(std::string_view text) {
    auto json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) fail("config.json is not a JSON object");
    return json;
}

ClapTextConfig readTextConfig(const Json& config) {
    const ConfigSection s(config, "text_config");
    ClapTextConfig c;
    c.hidden = s.size("hidden_size", maxWidth);
    c.heads = s.size("num_attention_heads", maxHeads);
    c.layers = s.size("num_hidden_layers", maxLayers);
    c.inner = s.size("intermediate_size", 4 * maxWidth);
    c.vocab = s.size("vocab_size", maxVocabulary);
    c.positions = s.size("max_position_embeddings", maxPositions);
    c.types = s.size("type_vocab_size", 64, 1);
    c.eps = s.positive("layer_norm_eps", 1.0);
    // The tokenizer's own ids (<s> 0, <pad> 1, </s> 2) index the tables too.
    if (c.vocab < 3) s.bad("vocab_size is " + std::to_string(c.vocab) + ", too small for the tokenizer's three special ids");
    // Read after the vocabulary, which bounds it. The fallback ids 0, 1 and 2 fit because fewer
    // than three entries were refused just above. The two reads that follow are made for their
    // check alone, and their values are dropped.
    c.pad = s.id("pad_token_id", c.vocab, 1);
    (void)s.id("bos_token_id", c.vocab, 0);
    (void)s.id("eos_token_id", c.vocab, 2);
    // Positions count from pad + 1: at least one token must fit.
    if (c.pad + 2 > c.positions) {
        s.bad("pad_token_id is " + std::to_string(c.pad) + ", which leaves no room below max_position_embeddings " +
              std::to_string(c.positions));
    }
    checkAct(s);
    // The accessor has already refused 0 heads, so the remainder cannot divide by zero. A width of
    // 768 passes with 12 heads and is refused with 10.
    if (c.hidden % c.heads != 0) {
        s.bad("num_attention_heads " + std::to_string(c.heads) + " does not divide hidden_size " + std::to_string(c.hidden));
    }
    c.projection = s.size("projection_dim", maxWidth);
    c.projectionGelu = projectionGelu(s);
    return c;
}

ClapAudioConfig readAudioConfig(const Json& config) {
    const ConfigSection s(config, "audio_config");
    ClapAudioConfig c;
    c.depths = s.sizes("depths", maxStages, maxLayers);
    c.heads = s.sizes("num_attention_heads", maxStages, maxHeads);
    c.embed = s.size("patch_embeds_hidden_size", maxWidth);
    c.window = s.size("window_size", maxWindow);
    c.spec = s.size("spec_size", maxSpectrum);
    c.mels = s.size("num_mel_bins", maxSpectrum);
    c.patch = s.size("patch_size", maxSpectrum);
    // Kept local: the only stride accepted below is the patch size in both directions, so `patch`
    // already says it.
    const auto stride = s.sizes("patch_stride", 2, maxSpectrum);
    c.fusion = s.flag("enable_fusion");
    c.eps = s.positive("layer_norm_eps", 1.0);
    c.mlpRatio = s.positive("mlp_ratio", 16.0);
    // `embed` is the upper bound, so for a ratio given in the file embed / affRatio is at least 1.
    // That is why `embed` is read earlier.
    c.affRatio = s.size("aff_block_r", c.embed, 4);
    checkAct(s);
    // Has to come before the loop over the stages, which indexes `heads` by a position in
    // `depths`.
    if (c.heads.size() != c.depths.size()) s.bad("num_attention_heads does not give one number for each of the depths");
    // The length is tested first, because a list of one size passes the accessor and has no
    // stride[1].
    if (stride.size() != 2 || stride[0] != c.patch || stride[1] != c.patch) s.bad("patch_stride is not [patch_size, patch_size]");
    // For example, spec 256 with 64 mel bins folds into 256 / 64 = 4 rows, and a patch of 4 gives
    // a grid of 256 / 4 = 64, so 4 rows fit. Both remainders must be 0 for these quotients to be
    // exact.
    if (c.spec % c.mels != 0) s.bad("spec_size " + std::to_string(c.spec) + " is not a multiple of num_mel_bins " + std::to_string(c.mels));
    if (c.spec % c.patch != 0) s.bad("spec_size " + std::to_string(c.spec) + " is not a multiple of patch_size " + std::to_string(c.patch));
    // The spectrogram is folded into spec / mels rows of bands: they must fit the patch grid.
    if (c.spec / c.mels > c.spec / c.patch) s.bad("spec_size over num_mel_bins is larger than the patch grid");
    // Checked whether or not fusion is enabled. An absent field or any other name passes.
    if (s.text("fusion_type", "") == "channel_map") s.bad("fusion_type names channel_map, which is not supported");
    // The width of the current stage. From 96, four stages run at 96, 192, 384 and 768, and the
    // loop leaves 768 here because it does not double after the last one.
    std::int64_t dim = c.embed;
    for (std::size_t i = 0; i < c.depths.size(); ++i) {
        // Tested on every round before the next doubling, so `dim` never gets beyond twice
        // maxWidth and cannot overflow.
        if (dim > maxWidth) s.bad("depths has stages that widen past " + std::to_string(maxWidth));
        if (dim % c.heads[i] != 0) {
            s.bad("num_attention_heads[" + std::to_string(i) + "] " + std::to_string(c.heads[i]) +
                  " does not divide the stage's width " + std::to_string(dim));
        }
        // The cast drops the fraction: a width of 96 with ratio 4.0 gives 384, while ratio 0.01
        // gives 0.96, which becomes 0 and is refused.
        if (static_cast<std::int64_t>(static_cast<double>(dim) * c.mlpRatio) < 1) s.bad("mlp_ratio leaves no hidden width");
        if (i + 1 < c.depths.size()) dim *= 2;
    }
    c.projection = s.size("projection_dim", maxWidth);
    c.projectionGelu = projectionGelu(s);
    // Has to follow the loop, since the last stage's width is both the fallback and the only value
    // accepted.
    const auto projectionIn = s.size("hidden_size", 8 * maxWidth, dim);
    if (projectionIn != dim) s.bad("hidden_size is " + std::to_string(projectionIn) + " but the stages end at " + std::to_string(dim));
    return c;
}

}  // namespace velk::clap
