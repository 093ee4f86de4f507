// Category classification: logits come from a few single-precision matrix
// products per batch, never from per-item loops.

#include "VelkCore/Features/Audio/ML/Categories/Categorizer.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Audio/ML/Categories/CategoryHeadSource.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "VelkCore/Support/Math/MatrixProduct.hpp"

namespace velk {

namespace {

// Bytes of each section of the head blob, in blob order.
struct HeadLayout {
    // One matrix row, one bias and one w2 row per class. Sections counted at 2 bytes a value are
    // half precision, those at 4 bytes single precision.
    std::size_t classes;
    std::size_t matrix() const { return classes * CategoryHead::dim * 2; }
    std::size_t bias() const { return classes * 4; }
    std::size_t w1() const { return CategoryHead::hidden * CategoryHead::dim * 2; }
    std::size_t vector() const { return CategoryHead::hidden * 4; }
    std::size_t w2() const { return classes * CategoryHead::hidden * 2; }
};

constexpr float layerNormEpsilon = 1e-5f;
constexpr double unitLengthFloor = 1e-12;

}  // namespace

// Adds up the embeddings and scales the sum to unit length; dividing by the number of texts first
// would change nothing but rounding. (3, 0) and (0, 4) sum to (3, 4), of length 5, and give (0.6,
// 0.8). No texts give an empty vector.
std::vector<float> promptDirection(const TextEmbed& embed, const std::vector<std::string>& texts) {
    std::vector<float> sum;
    for (const std::string& text : texts) {
        const std::vector<float> vector = embed(text);
        if (sum.empty()) sum.assign(vector.size(), 0.0f);
        for (std::size_t i = 0; i < std::min(sum.size(), vector.size()); ++i) sum[i] += vector[i];
    }
    double squares = 0;
    for (float v : sum) squares += double(v) * v;
    const double length = std::sqrt(squares);
    // A sum that cancels out to almost nothing has no direction; it is returned unscaled, which
    // avoids a division by zero.
    if (length > unitLengthFloor)
        for (float& v : sum) v = static_cast<float>(v / length);
    return sum;
}

// The order matters as much as the names: load pairs entry r with row r of the weights. The list
// is built on the first call and stays the same for the rest of the process.
const std::vector<std::string>& CategoryHead::categories() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const VocabularyEntry& entry : SoundCategories::classified()) out.push_back(entry.name);
        return out;
    }();
    return names;
}

// The sections are told apart only by their computed sizes, so the order of the take calls below
// is the blob's format. A change in the number of categories moves every section after the matrix.
CategoryHead::Weights CategoryHead::load() {
    const std::span<const std::uint8_t> blob = CategoryHeadSource::current().bytes;
    const HeadLayout layout{categories().size()};
    std::size_t offset = 0;
    // Sections past the blob's end decode as empty rather than read beyond it.
    auto take = [&](std::size_t length) {
        const std::size_t start = std::min(offset, blob.size());
        // Advances by the full length even when the blob is too short, so later sections keep
        // their places. With 10 bytes, a 4-byte section at offset 8 gets 2 bytes and the next one
        // gets none.
        offset += length;
        return blob.subspan(start, std::min(length, blob.size() - start));
    };
    Weights out;
    out.names = categories();
    out.matrix = VectorCodec::decodeFloat16(take(layout.matrix()));
    out.bias = VectorCodec::decodeFloat32(take(layout.bias()));
    out.w1 = VectorCodec::decodeFloat16(take(layout.w1()));
    out.b1 = VectorCodec::decodeFloat32(take(layout.vector()));
    out.lnGamma = VectorCodec::decodeFloat32(take(layout.vector()));
    out.lnBeta = VectorCodec::decodeFloat32(take(layout.vector()));
    out.w2 = VectorCodec::decodeFloat16(take(layout.w2()));
    return out;
}

Categorizer Categorizer::trained(const std::optional<std::vector<std::string>>& categories) {
    // Decodes the whole head on each call, even when only a few categories are wanted.
    return trained(CategoryHead::load(), categories);
}

// Builds a classifier from the head's rows, all of them or just the named ones. The hidden layer
// is the same for every class and moves over whole; only w2 has a row per class, so it starts
// empty and is filled along with the matrix.
Categorizer Categorizer::trained(CategoryHead::Weights head, const std::optional<std::vector<std::string>>& categories) {
    Categorizer out;
    out.dim_ = head.dim;
    out.scale_ = 1;
    ResidualLayer residual{head.hidden, std::move(head.w1), std::move(head.b1), std::move(head.lnGamma),
                           std::move(head.lnBeta), {}};
    const auto d = static_cast<std::size_t>(head.dim);
    const auto h = static_cast<std::size_t>(head.hidden);
    // Copies one class's entries from all four tables together, so that one index means the same
    // class in names, matrix, bias and w2.
    auto takeRow = [&](std::size_t row) {
        out.names_.push_back(head.names[row]);
        out.matrix_.insert(out.matrix_.end(), head.matrix.begin() + std::ptrdiff_t(row * d),
                           head.matrix.begin() + std::ptrdiff_t((row + 1) * d));
        out.bias_.push_back(head.bias[row]);
        residual.w2.insert(residual.w2.end(), head.w2.begin() + std::ptrdiff_t(row * h),
                           head.w2.begin() + std::ptrdiff_t((row + 1) * h));
    };
    if (!categories) {
        for (std::size_t row = 0; row < head.names.size(); ++row) takeRow(row);
    } else {
        // Rows follow the order of the request, not that of the head, and unknown names are
        // skipped. Probabilities are later shared out among the chosen classes alone, so a smaller
        // choice gives higher confidences for the same sound.
        for (const std::string& name : *categories) {
            const auto found = std::find(head.names.begin(), head.names.end(), name);
            if (found != head.names.end()) takeRow(static_cast<std::size_t>(found - head.names.begin()));
        }
    }
    out.residual_ = std::move(residual);
    return out;
}

// Builds a classifier from text prompts alone, with one unit-length direction per category, no
// bias and no hidden layer. The scale of 100 spreads out dot products that lie close together:
// 0.30 and 0.28 become logits 30 and 28, odds of about 7.4 to 1.
Categorizer::Categorizer(const Embed& embed, const std::vector<PromptCategory>& categories) : scale_(100) {
    for (const auto& [name, prompts] : categories) {
        std::vector<std::string> texts;
        for (const std::string& prompt : prompts) texts.push_back(spoken(prompt));
        std::vector<float> row = promptDirection(embed, texts);
        // The first non-empty row sets the dimension. A category without prompts adds a name but
        // no row, which leaves the matrix too short for fits.
        if (dim_ == 0) dim_ = static_cast<std::int64_t>(row.size());
        names_.push_back(name);
        matrix_.insert(matrix_.end(), row.begin(), row.end());
    }
    bias_.assign(names_.size(), 0.0f);
}

// Takes the arrays as given; their sizes are checked by fits at each scoring call, not here.
Categorizer::Categorizer(std::vector<std::string> names, std::vector<float> matrix, std::vector<float> bias,
                         std::int64_t dim, float scale)
    : names_(std::move(names)), matrix_(std::move(matrix)), bias_(std::move(bias)), scale_(scale), dim_(dim) {}

std::string Categorizer::spoken(const std::string& name) { return "the sound of " + name; }

// Gatekeeper for scoring: `flat` must hold `count` embeddings of dim_ values back to back, and
// each weight array must have exactly the size its shape calls for. The count is tested for being
// positive before it is cast to an unsigned type.
bool Categorizer::fits(std::span<const float> flat, std::int64_t count) const {
    if (count <= 0 || names_.empty() || dim_ <= 0) return false;
    if (flat.size() != static_cast<std::size_t>(count) * static_cast<std::size_t>(dim_)) return false;
    // Arrays that do not match the classes are never read past their end.
    const std::size_t n = names_.size();
    if (matrix_.size() != n * std::size_t(dim_) || bias_.size() != n) return false;
    if (residual_) {
        const auto h = static_cast<std::size_t>(residual_->hidden);
        // w1 has a row of dim_ values per hidden unit, w2 a row of h values per class, and the
        // other three have one value per hidden unit.
        if (h == 0 || residual_->w1.size() != h * std::size_t(dim_) || residual_->b1.size() != h ||
            residual_->lnGamma.size() != h || residual_->lnBeta.size() != h || residual_->w2.size() != n * h)
            return false;
    }
    return true;
}

// Returns count rows of one logit per class, or nothing when fits refuses. The logits are a linear
// layer plus, for a trained head, a second path: w1 and b1, layer normalization, GELU, then w2.
// The class bias is added once, after both.
std::vector<float> Categorizer::scoreLogits(std::span<const float> flat, std::int64_t count) const {
    if (!fits(flat, count)) return {};
    const auto n = static_cast<std::int64_t>(names_.size());
    std::vector<float> logits(static_cast<std::size_t>(count * n));
    // scale_ applies to this linear term only; the hidden path and the bias are added unscaled.
    MatrixProduct::multiplyTransposed(flat.data(), matrix_.data(), logits.data(), count, n, dim_, scale_, 0);
    if (residual_) {
        const std::int64_t h = residual_->hidden;
        std::vector<float> z(static_cast<std::size_t>(count * h));
        MatrixProduct::multiplyTransposed(flat.data(), residual_->w1.data(), z.data(), count, h, dim_, 1, 0);
        for (std::int64_t row = 0; row < count; ++row) {
            float* values = z.data() + row * h;
            float sum = 0;
            // One loop adds the bias in place and gathers the sum for the mean, which must
            // therefore include the bias.
            for (std::int64_t j = 0; j < h; ++j) sum += (values[j] += residual_->b1[std::size_t(j)]);
            const float mean = sum / float(h);
            float squares = 0;
            for (std::int64_t j = 0; j < h; ++j) squares += (values[j] - mean) * (values[j] - mean);
            // The epsilon sits inside the root: a row of equal values gets a deviation of about
            // 0.003 instead of zero, and the division below stays finite.
            const float deviation = std::sqrt(squares / float(h) + layerNormEpsilon);
            for (std::int64_t j = 0; j < h; ++j) {
                const float a = residual_->lnBeta[std::size_t(j)] +
                                residual_->lnGamma[std::size_t(j)] * ((values[j] - mean) / deviation);
                // The exact GELU, a/2 · (1 + erf(a/√2)), not its tanh approximation: 1 gives about
                // 0.841 and -1 about -0.159.
                values[j] = a * 0.5f * (1.0f + std::erf(a * 0.70710677f));
            }
        }
        // The final 1, where the first product has 0, adds to the linear logits instead of
        // replacing them.
        MatrixProduct::multiplyTransposed(z.data(), residual_->w2.data(), logits.data(), count, n, h, 1, 1);
    }
    for (std::int64_t row = 0; row < count; ++row)
        for (std::int64_t j = 0; j < n; ++j) logits[std::size_t(row * n + j)] += bias_[std::size_t(j)];
    return logits;
}

// Softmax over each item's row, done in place. Logits 2 and 1 become 1 and 0.368 after the shift
// and exp, then 0.731 and 0.269. Refused input leaves `values` empty, so the loop does not run,
// even with no classes and a step of zero.
std::vector<float> Categorizer::probabilities(std::span<const float> flat, std::int64_t count) const {
    std::vector<float> values = scoreLogits(flat, count);
    const std::size_t n = names_.size();
    for (std::size_t start = 0; start < values.size(); start += n) {
        float* row = values.data() + start;
        // Subtracting the top makes the largest exponent 0. Without it a logit near 100, within
        // reach at a scale of 100, would overflow a float in exp; with it the sum is at least 1
        // for finite logits.
        const float top = *std::max_element(row, row + n);
        float sum = 0;
        for (std::size_t j = 0; j < n; ++j) sum += (row[j] = std::exp(row[j] - top));
        for (std::size_t j = 0; j < n; ++j) row[j] /= sum;
    }
    return values;
}

std::vector<Categorizer::Result> Categorizer::classify(std::span<const float> flat, std::int64_t count) const {
    if (!fits(flat, count)) return {};
    const std::vector<float> p = probabilities(flat, count);
    const std::size_t n = names_.size();
    std::vector<Result> out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::size_t start = 0; start < p.size(); start += n) {
        // max_element keeps the first of equal values.
        const auto best = std::max_element(p.begin() + std::ptrdiff_t(start), p.begin() + std::ptrdiff_t(start + n));
        Result result{std::nullopt, *best};
        // The confidence is reported even when it is too low to name a category. `best` points
        // into the whole batch, so the row's start is taken off: with 3 classes, index 4 in the
        // row starting at 3 is class 1.
        if (*best >= minimumConfidence) result.category = names_[static_cast<std::size_t>(best - p.begin()) - start];
        out.push_back(std::move(result));
    }
    return out;
}

std::vector<std::vector<Categorizer::Label>> Categorizer::classifyTop(std::span<const float> flat, std::int64_t count,
                                                                      std::int64_t limit, float minimum) const {
    // A negative limit would turn into a huge one in the cast below. A limit of 0 is valid and
    // gives one empty list per item, whereas refused input gives no lists at all.
    if (limit < 0 || !fits(flat, count)) return {};
    const std::vector<float> p = probabilities(flat, count);
    const std::size_t n = names_.size();
    std::vector<std::vector<Label>> out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::size_t start = 0; start < p.size(); start += n) {
        std::vector<Label> labels;
        for (std::size_t j = 0; j < n; ++j)
            if (p[start + j] >= minimum) labels.push_back({names_[j], p[start + j]});
        // The stable sort keeps equal confidences in class order, so the cut at the limit favours
        // the earlier class, as classify does on a tie.
        std::stable_sort(labels.begin(), labels.end(),
                         [](const Label& a, const Label& b) { return a.confidence > b.confidence; });
        if (labels.size() > static_cast<std::size_t>(limit)) labels.resize(static_cast<std::size_t>(limit));
        out.push_back(std::move(labels));
    }
    return out;
}

}  // namespace velk
