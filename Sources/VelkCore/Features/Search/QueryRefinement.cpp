/*
 * Turns typed text into wanted and unwanted terms, and re-scores search candidates with them.
 * parse cuts the text into pieces, strips leading markers from each and files the rest under a
 * sign. combine takes the base search's best rows, puts their scores on a standard scale and adds
 * or subtracts each term's standard score, so the terms reorder candidates but never bring in new
 * ones.
 */
#include "VelkCore/Features/Search/QueryRefinement.hpp"

#include <algorithm>
#include <array>
#include <numeric>

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

// The trailing space keeps words whole: "nothing" does not match "no ". Entries must be lower
// case, as only the text is lowered before comparing.
constexpr std::array<std::string_view, 7> negativeMarkers = {"not ",     "no ",    "less ", "fewer ",
                                                              "without ", "minus ", "-"};
constexpr std::array<std::string_view, 7> positiveMarkers = {"more ", "with ", "plus ", "add ", "but ", "and ", "+"};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Markers are plain ASCII, so comparing byte by byte in lower case finds them
// without changing the length of what is removed.
bool startsWithMarker(std::string_view text, std::string_view marker) {
    if (text.size() < marker.size()) return false;
    for (std::size_t i = 0; i < marker.size(); ++i)
        if (asciiLower(text[i]) != marker[i]) return false;
    return true;
}

std::size_t markerLength(std::string_view text, const std::array<std::string_view, 7>& markers) {
    for (const auto marker : markers)
        if (startsWithMarker(text, marker)) return marker.size();
    return 0;
}

// Empty pieces are kept, so "a,,b" yields "a", "" and "b"; parse skips the empty one. The pieces
// are views into the caller's text.
void splitInto(std::vector<std::string_view>& out, std::string_view text, std::string_view separator) {
    std::size_t start = 0;
    while (true) {
        const std::size_t found = text.find(separator, start);
        if (found == std::string_view::npos) break;
        out.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    out.push_back(text.substr(start));
}

std::vector<std::string_view> splitAll(const std::vector<std::string_view>& pieces, std::string_view separator) {
    std::vector<std::string_view> out;
    for (const auto piece : pieces) splitInto(out, piece, separator);
    return out;
}

}  // namespace

std::vector<std::string> QueryRefinement::phrases() const {
    std::vector<std::string> all = positiveTerms;
    all.insert(all.end(), negativeTerms.begin(), negativeTerms.end());
    return all;
}

bool QueryRefinement::contains(std::string_view term, bool negative) const {
    const auto& terms = negative ? negativeTerms : positiveTerms;
    return std::find(terms.begin(), terms.end(), term) != terms.end();
}

QueryRefinement QueryRefinement::parse(std::string_view text) {
    std::vector<std::string_view> pieces{text};
    for (const std::string_view separator : {",", ";", "\n", " but "}) pieces = splitAll(pieces, separator);

    QueryRefinement refinement;
    for (const auto raw : pieces) {
        std::string_view piece = UnicodeText::trimmingWhitespacesAndNewlines(raw);
        if (piece.empty()) continue;
        bool negative = false;
        // Markers can be stacked and each negative one flips the sign: "not without reverb" ends
        // as the positive term "reverb", "no more hiss" as the negative "hiss". Each match is at
        // least one byte long, so the loop ends.
        while (true) {
            std::size_t length = markerLength(piece, negativeMarkers);
            if (length > 0) {
                negative = !negative;
            } else {
                length = markerLength(piece, positiveMarkers);
                if (length == 0) break;
            }
            piece = UnicodeText::trimmingWhitespaces(piece.substr(length));
        }
        // A piece made of markers alone, such as "-", leaves nothing to search for.
        if (piece.empty()) continue;
        (negative ? refinement.negativeTerms : refinement.positiveTerms).emplace_back(piece);
    }
    return refinement;
}

std::unordered_map<std::int64_t, float> QueryRefinement::combine(const RowScores& base,
                                                                 const std::vector<RowScores>& positives,
                                                                 const std::vector<RowScores>& negatives, float weight,
                                                                 int candidates) {
    const std::int64_t n = base.numberOfScores();
    std::unordered_map<std::int64_t, float> combined;
    if (n == 0) return combined;

    const auto baseStandard = base.standardScores();
    std::vector<int> rows;
    // A negative count is clamped to 0 rows; a count of n or more takes every row without ranking.
    if (candidates < n) {
        rows = base.topRows(std::max(candidates, 0));
    } else {
        rows.resize(static_cast<std::size_t>(n));
        std::iota(rows.begin(), rows.end(), 0);
    }
    combined.reserve(rows.size());
    for (const int row : rows) combined[base.idAt(row)] = baseStandard.z(base.scoreAt(row));

    // With weight 0.5, a base of 1.0, a positive term at 2.0 and a negative one at 0.5 give 1.0 +
    // 1.0 - 0.25 = 1.75.
    const auto addTerms = [&](const std::vector<RowScores>& terms, float factor) {
        for (const auto& term : terms) {
            const auto standard = term.standardScores();
            for (auto& [id, score] : combined)
                if (const float* value = term.find(id)) score = score + factor * standard.z(*value);
        }
    };
    addTerms(positives, weight);
    addTerms(negatives, -weight);
    return combined;
}

}  // namespace velk
