#include "VelkCore/Features/Audio/ML/BPETokenizer.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Audio/ML/ModelErrors.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Text/Rx.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

const Rx& preSplit() {
    static const Rx compiled(BPETokenizer::pattern);
    return compiled;
}

std::string readText(const std::filesystem::path& file) {
    auto bytes = FileBytes::read(file);
    if (!bytes) throw Error("The tokenizer file " + file.filename().string() + " could not be read.");
    return std::move(*bytes);
}

ModelLoadError invalidVocabulary() { return ModelLoadError::failed("invalid tokenizer vocabulary"); }

// Reads {"symbol": id, ...} straight into a list of pairs: a 50,000-entry
// vocabulary never becomes a document tree, nor a map of its own, first
// (either took a large part of a text model's start). A syntax error anywhere wins over a wrong value, as a
// whole-document parse would have it; a repeated symbol keeps its last id.
class VocabularyReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::vector<std::pair<std::string, std::int32_t>> vocab;
    bool invalid = false;
    bool syntaxError = false;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t id) override {
        if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max()) return value();
        return entry(static_cast<std::int32_t>(id));
    }
    bool number_unsigned(number_unsigned_t id) override {
        // Ids live in 32 bits; a wider one cannot be handed to the model.
        if (id > static_cast<number_unsigned_t>(std::numeric_limits<std::int32_t>::max())) return value();
        return entry(static_cast<std::int32_t>(id));
    }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        if (depth_++ != 0) invalid = true;
        return true;
    }
    bool key(string_t& symbol) override {
        if (depth_ == 1) key_ = std::move(symbol);
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        invalid = true;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        syntaxError = true;
        return false;
    }

private:
    // Anything but an integer id directly inside the top-level object.
    bool value() {
        invalid = true;
        return true;
    }
    bool entry(std::int32_t id) {
        if (depth_ != 1) return value();
        vocab.emplace_back(std::move(key_), id);
        return true;
    }

    int depth_ = 0;
    std::string key_;
};

std::vector<std::pair<std::string, std::int32_t>> parseVocabulary(const std::filesystem::path& file) {
    const std::string text = readText(file);
    VocabularyReader reader;
    reader.vocab.reserve(text.size() / 16);
    const bool parsed = nlohmann::json::sax_parse(text, &reader);
    if (!parsed || reader.syntaxError) {
        throw Error("The tokenizer file " + file.filename().string() + " is not valid JSON.");
    }
    if (reader.invalid) throw invalidVocabulary();
    return std::move(reader.vocab);
}

// The lines of `text`, viewing it.
std::vector<std::string_view> mergeLines(const std::string& text, const std::filesystem::path& file) {
    if (!UnicodeText::isValidUTF8(text))
        throw Error("The tokenizer file " + file.filename().string() + " is not UTF-8 text.");
    std::vector<std::string_view> lines;
    lines.reserve(text.size() / 8);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && !line.starts_with("#version")) lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

// One candidate merge inside a word: the pair starting at node `at`.
struct Candidate {
    std::uint32_t rank;
    std::int32_t at;
    std::int32_t left;
    std::int32_t right;
    std::int32_t joined;

    bool operator>(const Candidate& other) const {
        return rank != other.rank ? rank > other.rank : at > other.at;
    }
};

}  // namespace

std::string BPETokenizer::byteCharacter(std::uint8_t byte) {
    // Printable bytes stand for themselves; the 68 others, in order, for U+0100 onward.
    const auto printable = [](int b) { return (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || b >= 174; };
    char32_t codePoint = byte;
    if (!printable(byte)) {
        int shifted = 0;
        for (int b = 0; b < byte; ++b) shifted += !printable(b);
        codePoint = 0x100 + static_cast<char32_t>(shifted);
    }
    std::string out;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

BPETokenizer::BPETokenizer(const std::filesystem::path& vocabURL, const std::filesystem::path& mergesURL) {
    const auto vocab = parseVocabulary(vocabURL);
    const std::string mergesText = readText(mergesURL);
    build(vocab, mergeLines(mergesText, mergesURL));
}

BPETokenizer::BPETokenizer(const std::unordered_map<std::string, std::int32_t>& vocab,
                           const std::vector<std::string>& merges) {
    build(vocab, std::vector<std::string_view>(merges.begin(), merges.end()));
}

template <class Vocab>
void BPETokenizer::build(const Vocab& vocab, const std::vector<std::string_view>& merges) {
    // Symbols are numbered by views of strings that stay put (a deque never
    // moves its elements) and every table is sized up front: a checkpoint's
    // 50,000 merges otherwise cost a copy per lookup and several rehashes.
    std::deque<std::string> names;
    std::unordered_map<std::string_view, std::int32_t> numbers;
    numbers.reserve(2 * merges.size() + 256);
    auto number = [&](std::string_view symbol) {
        if (auto found = numbers.find(symbol); found != numbers.end()) return found->second;
        const auto id = static_cast<std::int32_t>(names.size());
        numbers.emplace(names.emplace_back(symbol), id);
        return id;
    };
    for (int b = 0; b < 256; ++b) byteSymbol_[b] = number(byteCharacter(static_cast<std::uint8_t>(b)));

    merges_.reserve(merges.size());
    std::string joinedText;
    for (std::size_t rank = 0; rank < merges.size(); ++rank) {
        const std::string_view line = merges[rank];
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos || line.find(' ', space + 1) != std::string_view::npos) continue;
        const std::string_view left = line.substr(0, space);
        const std::string_view right = line.substr(space + 1);
        const auto l = static_cast<std::uint64_t>(number(left));
        const auto r = static_cast<std::uint64_t>(number(right));
        joinedText.assign(left).append(right);
        const auto joined = static_cast<std::uint64_t>(number(joinedText));
        merges_[(l << 32) | r] = (static_cast<std::uint64_t>(rank) << 32) | joined;
    }

    // Only the symbols a word can become need an id.
    vocabID_.assign(names.size(), -1);
    for (const auto& [symbol, id] : vocab)
        if (auto found = numbers.find(std::string_view(symbol)); found != numbers.end())
            vocabID_[static_cast<std::size_t>(found->second)] = id;
}

std::vector<std::int32_t> BPETokenizer::tokenize(std::string_view text) const {
    std::vector<std::int32_t> ids;
    preSplit().forEachMatch(text, [&](std::string_view piece) { encodeWord(piece, ids); });
    return ids;
}

// The lowest-ranked adjacent pair is joined wherever it occurs, left to right
// (so in a triple the left two join), then the next lowest, until no pair is
// a merge. Candidates wait in a heap by rank and position; all candidates of
// one rank are taken out before any is joined, so pairs formed by those joins
// wait for the next round, and a long word is never rescanned.
void BPETokenizer::encodeWord(std::string_view piece, std::vector<std::int32_t>& out) const {
    const auto n = static_cast<std::int32_t>(piece.size());
    if (n == 0) return;
    std::vector<std::int32_t> symbol(static_cast<std::size_t>(n));
    std::vector<std::int32_t> next(static_cast<std::size_t>(n));
    std::vector<std::int32_t> prev(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        symbol[static_cast<std::size_t>(i)] = byteSymbol_[static_cast<std::uint8_t>(piece[static_cast<std::size_t>(i)])];
        next[static_cast<std::size_t>(i)] = i + 1 < n ? i + 1 : -1;
        prev[static_cast<std::size_t>(i)] = i - 1;
    }

    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> heap;
    auto consider = [&](std::int32_t at) {
        if (at < 0) return;
        const std::int32_t following = next[static_cast<std::size_t>(at)];
        if (following < 0) return;
        const auto left = symbol[static_cast<std::size_t>(at)];
        const auto right = symbol[static_cast<std::size_t>(following)];
        const auto key = (static_cast<std::uint64_t>(left) << 32) | static_cast<std::uint32_t>(right);
        const auto found = merges_.find(key);
        if (found == merges_.end()) return;
        heap.push(Candidate{static_cast<std::uint32_t>(found->second >> 32), at, left, right,
                            static_cast<std::int32_t>(found->second & 0xffffffffu)});
    };
    for (std::int32_t i = 0; i + 1 < n; ++i) consider(i);

    std::vector<Candidate> round;
    while (!heap.empty()) {
        round.clear();
        const std::uint32_t rank = heap.top().rank;
        while (!heap.empty() && heap.top().rank == rank) {
            round.push_back(heap.top());
            heap.pop();
        }
        for (const Candidate& c : round) {
            const auto at = static_cast<std::size_t>(c.at);
            const std::int32_t following = next[at];
            // Stale: an earlier join of this round or an earlier round took a part.
            if (symbol[at] != c.left || following < 0 || symbol[static_cast<std::size_t>(following)] != c.right)
                continue;
            symbol[at] = c.joined;
            symbol[static_cast<std::size_t>(following)] = -1;
            const std::int32_t after = next[static_cast<std::size_t>(following)];
            next[at] = after;
            if (after >= 0) prev[static_cast<std::size_t>(after)] = c.at;
            consider(prev[at]);
            consider(c.at);
        }
    }
    for (std::int32_t i = 0; i >= 0; i = next[static_cast<std::size_t>(i)])
        if (const std::int32_t id = vocabID_[static_cast<std::size_t>(symbol[static_cast<std::size_t>(i)])]; id >= 0)
            out.push_back(id);
}

BPETokenizer::Encoding BPETokenizer::encode(std::string_view text, std::int64_t length) const {
    Encoding encoding;
    if (length < 1) return encoding;
    const auto l = static_cast<std::size_t>(std::min(length, maxLength));
    const std::vector<std::int32_t> tokens = tokenize(text);
    encoding.ids.reserve(l);
    encoding.ids.push_back(bos);
    const std::size_t body = l >= 2 ? std::min(tokens.size(), l - 2) : 0;
    encoding.ids.insert(encoding.ids.end(), tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(body));
    if (encoding.ids.size() < l) encoding.ids.push_back(eos);
    encoding.mask.assign(encoding.ids.size(), 1);
    encoding.ids.resize(l, pad);
    encoding.mask.resize(l, 0);
    return encoding;
}

}  // namespace velk
