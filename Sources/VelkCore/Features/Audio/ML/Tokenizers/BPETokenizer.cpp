#include "VelkCore/Features/Audio/ML/Tokenizers/BPETokenizer.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <memory>
#include <queue>
#include <unordered_set>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/ML/Tokenizers/TokenizerFiles.hpp"
#include "VelkCore/Features/Audio/ML/Tokenizers/TokenizerVocabulary.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Text/Rx.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

const Rx& preSplit() {
    static const Rx compiled(BPETokenizer::pattern);
    return compiled;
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

// Symbols numbered in the order they are first seen, found by open
// addressing over (hash, number) slots: a checkpoint's 50,000 merges look up
// three symbols each, and a node-based map paid a cache miss or two for every
// one. A symbol is kept as a view: of the caller's text when it stays put
// for the build, else of a copy in `arena_`, sized up front.
class SymbolTable {
public:
    SymbolTable(std::size_t expected, std::size_t arenaBytes)
        : arena_(std::make_unique<char[]>(arenaBytes)), arenaBytes_(arenaBytes) {
        names_.reserve(expected);
        slots_.assign(std::bit_ceil(std::max<std::size_t>(16, 2 * expected)), Slot{});
    }

    std::size_t size() const { return names_.size(); }

    std::int32_t find(std::string_view symbol) const {
        const std::size_t hash = std::hash<std::string_view>{}(symbol);
        for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (slot.number < 0) return -1;
            if (slot.hash == std::uint32_t(hash) && names_[std::size_t(slot.number)] == symbol) return slot.number;
        }
    }

    // `stays`: the symbol's bytes outlive the table, so no copy is made.
    std::int32_t number(std::string_view symbol, bool stays) {
        const std::size_t hash = std::hash<std::string_view>{}(symbol);
        std::size_t i = hash & mask();
        for (;; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (slot.number < 0) break;
            if (slot.hash == std::uint32_t(hash) && names_[std::size_t(slot.number)] == symbol) return slot.number;
        }
        if (!stays) {
            if (arenaUsed_ + symbol.size() > arenaBytes_) throw Error("The tokenizer's symbols outgrew their room.");
            char* copy = arena_.get() + arenaUsed_;
            std::copy(symbol.begin(), symbol.end(), copy);
            arenaUsed_ += symbol.size();
            symbol = std::string_view(copy, symbol.size());
        }
        const auto number = std::int32_t(names_.size());
        names_.push_back(symbol);
        slots_[i] = Slot{std::uint32_t(hash), number};
        if (2 * names_.size() > slots_.size()) grow();
        return number;
    }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::int32_t number = -1;
    };

    std::size_t mask() const { return slots_.size() - 1; }

    void grow() {
        std::vector<Slot> old(2 * slots_.size());
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.number < 0) continue;
            std::size_t i = std::hash<std::string_view>{}(names_[std::size_t(slot.number)]) & mask();
            while (slots_[i].number >= 0) i = (i + 1) & mask();
            slots_[i] = slot;
        }
    }

    std::vector<std::string_view> names_;
    std::vector<Slot> slots_;
    std::unique_ptr<char[]> arena_;
    std::size_t arenaBytes_ = 0, arenaUsed_ = 0;
};

std::uint64_t mixed(std::uint64_t pair) {
    pair ^= pair >> 33;
    pair *= 0xff51afd7ed558ccdull;
    pair ^= pair >> 33;
    return pair;
}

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

bool BPETokenizer::isByteCharacter(std::string_view symbol) {
    static const std::unordered_set<std::string> all = [] {
        std::unordered_set<std::string> made;
        for (int b = 0; b < 256; ++b) made.insert(byteCharacter(static_cast<std::uint8_t>(b)));
        return made;
    }();
    return all.contains(std::string(symbol));
}

BPETokenizer::BPETokenizer(const std::filesystem::path& vocabURL, const std::filesystem::path& mergesURL) {
    const TokenizerVocabulary vocab(vocabURL);
    const std::string mergesText = TokenizerFiles::read(mergesURL);
    std::unordered_set<std::string_view> symbols;
    symbols.reserve(vocab.entries().size());
    for (const auto& entry : vocab.entries()) symbols.insert(entry.first);
    const auto lines = TokenizerFiles::mergeLines(mergesText, mergesURL.filename().string(), [&](std::string_view symbol) {
        return symbols.contains(symbol) || isByteCharacter(symbol);
    });
    build(vocab.entries(), lines);
}

BPETokenizer::BPETokenizer(const std::unordered_map<std::string, std::int32_t>& vocab,
                           const std::vector<std::string>& merges) {
    std::vector<std::pair<std::string_view, std::int32_t>> entries(vocab.begin(), vocab.end());
    build(entries, std::vector<std::string_view>(merges.begin(), merges.end()));
}

void BPETokenizer::build(const std::vector<std::pair<std::string_view, std::int32_t>>& vocab,
                         const std::vector<std::string_view>& merges) {
    // A merge's two parts are views of its line, which outlives the build;
    // joined symbols and the byte characters are copied, and none is longer
    // than its line.
    std::size_t arenaBytes = 2 * 256;
    for (const std::string_view line : merges) arenaBytes += line.size();
    SymbolTable symbols(256 + merges.size(), arenaBytes);
    for (int b = 0; b < 256; ++b) byteSymbol_[b] = symbols.number(byteCharacter(static_cast<std::uint8_t>(b)), false);

    mergeSlots_.assign(std::bit_ceil(std::max<std::size_t>(16, 2 * merges.size())), Merge{});
    std::string joinedText;
    for (std::size_t rank = 0; rank < merges.size(); ++rank) {
        const std::string_view line = merges[rank];
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos || line.find(' ', space + 1) != std::string_view::npos) continue;
        const std::string_view left = line.substr(0, space);
        const std::string_view right = line.substr(space + 1);
        const auto l = static_cast<std::uint64_t>(symbols.number(left, true));
        const auto r = static_cast<std::uint64_t>(symbols.number(right, true));
        joinedText.assign(left).append(right);
        const auto joined = static_cast<std::uint64_t>(symbols.number(joinedText, false));
        // A pair given twice takes its later rank.
        const std::uint64_t pair = (l << 32) | r;
        std::size_t i = mixed(pair) & (mergeSlots_.size() - 1);
        while (mergeSlots_[i].pair != noPair && mergeSlots_[i].pair != pair) i = (i + 1) & (mergeSlots_.size() - 1);
        mergeSlots_[i] = Merge{pair, (static_cast<std::uint64_t>(rank) << 32) | joined};
    }

    // Only the symbols a word can become need an id; a later entry of a symbol wins.
    vocabID_.assign(symbols.size(), -1);
    for (const auto& [symbol, id] : vocab)
        if (const std::int32_t number = symbols.find(symbol); number >= 0) vocabID_[static_cast<std::size_t>(number)] = id;
}

const BPETokenizer::Merge* BPETokenizer::merge(std::uint64_t pair) const {
    if (mergeSlots_.empty()) return nullptr;
    for (std::size_t i = mixed(pair) & (mergeSlots_.size() - 1);; i = (i + 1) & (mergeSlots_.size() - 1)) {
        const Merge& slot = mergeSlots_[i];
        if (slot.pair == pair) return &slot;
        if (slot.pair == noPair) return nullptr;
    }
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
        const Merge* found = merge(key);
        if (!found) return;
        heap.push(Candidate{static_cast<std::uint32_t>(found->rankAndJoined >> 32), at, left, right,
                            static_cast<std::int32_t>(found->rankAndJoined & 0xffffffffu)});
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
