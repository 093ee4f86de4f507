#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Turns CLAP audio embeddings into sound categories: either the trained head
// compiled into the program, or a class matrix built from text prompts.
namespace velk {

// The decoded category head.
namespace CategoryHead {

inline constexpr std::int64_t dim = 512;
inline constexpr std::int64_t hidden = 256;

// The head's class names, in row order (the classified categories).
const std::vector<std::string>& categories();

struct Weights {
    std::vector<std::string> names;
    std::vector<float> matrix;
    std::vector<float> bias;
    std::vector<float> w1;
    std::vector<float> b1;
    std::vector<float> lnGamma;
    std::vector<float> lnBeta;
    std::vector<float> w2;
    std::int64_t dim = CategoryHead::dim;
    std::int64_t hidden = CategoryHead::hidden;
    bool operator==(const Weights&) const = default;
};

// Decodes the head in use, the compiled-in blob unless a test replaced it
// (read in place, not copied).
Weights load();

}  // namespace CategoryHead

using TextEmbed = std::function<std::vector<float>(const std::string& text)>;

// The embeddings of the texts summed element by element, then made unit
// length unless the sum is (nearly) zero. Errors of `embed` pass through.
std::vector<float> promptDirection(const TextEmbed& embed, const std::vector<std::string>& texts);

// Immutable after construction; any thread may classify with it.
class Categorizer {
public:
    static constexpr float minimumConfidence = 0.6f;

    struct Result {
        std::optional<std::string> category;  // none below the minimum confidence
        float confidence = 0;                  // the best class's probability either way
        const std::optional<std::string>& assignedCategory() const { return category; }
        bool operator==(const Result&) const = default;
    };
    struct Label {
        std::string name;
        float confidence = 0;
        bool operator==(const Label&) const = default;
    };

    using Embed = TextEmbed;
    using PromptCategory = std::pair<std::string, std::vector<std::string>>;

    // The trained head; with a list, only the list's names the head has, in
    // the list's order. Loads the head anew on every call.
    static Categorizer trained(const std::optional<std::vector<std::string>>& categories = std::nullopt);
    // The same from decoded head weights of the same layout.
    static Categorizer trained(CategoryHead::Weights head,
                               const std::optional<std::vector<std::string>>& categories = std::nullopt);

    // A prompt matrix; an error of `embed` ends construction with that error.
    Categorizer(const Embed& embed, const std::vector<PromptCategory>& categories);
    Categorizer(std::vector<std::string> names, std::vector<float> matrix, std::vector<float> bias, std::int64_t dim,
                float scale);

    // "the sound of " and the name.
    static std::string spoken(const std::string& name);

    // `count` rows of one logit per class; empty when `flat` does not fit.
    std::vector<float> scoreLogits(std::span<const float> flat, std::int64_t count) const;
    std::vector<Result> classify(std::span<const float> flat, std::int64_t count) const;
    // Per embedding, at most `limit` labels of at least `minimum`, best first.
    std::vector<std::vector<Label>> classifyTop(std::span<const float> flat, std::int64_t count, std::int64_t limit,
                                                float minimum) const;

    const std::vector<std::string>& names() const { return names_; }
    std::int64_t dim() const { return dim_; }
    float scale() const { return scale_; }
    bool hasResidual() const { return residual_.has_value(); }

private:
    struct ResidualLayer {
        std::int64_t hidden = 0;
        std::vector<float> w1;
        std::vector<float> b1;
        std::vector<float> lnGamma;
        std::vector<float> lnBeta;
        std::vector<float> w2;
    };

    Categorizer() = default;
    bool fits(std::span<const float> flat, std::int64_t count) const;
    // Row-wise softmax of the logits.
    std::vector<float> probabilities(std::span<const float> flat, std::int64_t count) const;

    std::vector<std::string> names_;
    std::vector<float> matrix_;
    std::vector<float> bias_;
    float scale_ = 1;
    std::int64_t dim_ = 0;
    std::optional<ResidualLayer> residual_;
};

}  // namespace velk
