/*
 * Finds a kind of sound, a tempo, a length and a key in a sentence by matching its words against
 * fixed tables. read() builds a SentenceWords, which splits the sentence and separates units from
 * their numbers, and asks it for each part. For tempo and length it looks for a unit word, gathers
 * the numbers beside it and gives that text to span(), which parses it and holds it within limits.
 * applied() then writes the parts that were found into a copy of a filter.
 */
#include "VelkCore/Features/Search/Sentences/SentenceReading.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

using Kind = DescriptorFilter::Kind;

constexpr std::array<std::string_view, 2> tempoUnits{"bpm", "tempo"};
constexpr std::array<std::string_view, 12> lengthUnits{"s",   "sec",  "secs",   "second",  "seconds", "ms",
                                                       "millisecond", "milliseconds", "min", "mins", "minute", "minutes"};
constexpr std::array<std::string_view, 3> millisecondUnits{"ms", "millisecond", "milliseconds"};
constexpr std::array<std::string_view, 4> minuteUnits{"min", "mins", "minute", "minutes"};
constexpr std::array<std::string_view, 14> unitsLongestFirst{
    "milliseconds", "millisecond", "minutes", "minute", "seconds", "second", "secs",
    "mins",         "sec",         "min",     "bpm",    "tempo",   "ms",     "s"};
// Words that may stand before a number and belong to its range. rangeText() only gathers them;
// span() decides from the marker tables which end they bound.
constexpr std::array<std::string_view, 16> bounds{"at",      "under", "below", "less",  "than", "shorter",
                                                  "longer",  "over",  "above", "more",  "least", "most",
                                                  "up",      "from",  "about", "exactly"};
constexpr std::array<std::string_view, 7> connectors{"-", "\u2013", "\u2014", "~", "to", "and", "or"};
constexpr std::u32string_view edgePunctuation = U".,;:!?\"'\u201C\u201D\u2018\u2019()[]";
constexpr std::array<std::string_view, 8> upperMarkers{"\u2264",  "<",         "under",    "below",
                                                       "less than", "shorter than", "at most", "up to"};
constexpr std::array<std::string_view, 7> lowerMarkers{"\u2265", ">", "over", "above", "more than", "longer than", "at least"};
constexpr std::array<std::string_view, 13> rangeUnitWords{"seconds", "second", "secs",    "sec",   "milliseconds",
                                                          "millisecond", "ms", "minutes", "minute", "mins",
                                                          "min", "bpm",    "tempo"};
constexpr std::array<std::string_view, 3> keyWordsBefore{"in", "key", "of"};
constexpr std::array<std::string_view, 5> keyWordsAfter{"minor", "major", "min", "maj", "m"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view word) {
    return std::find(table.begin(), table.end(), word) != table.end();
}

// ICU holds the text as UTF-16, so the loop steps by code point; a character outside the basic
// plane becomes one element, not two.
std::u32string toUTF32(std::string_view text) {
    const auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::u32string out;
    out.reserve(static_cast<std::size_t>(u.length()));
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) out.push_back(static_cast<char32_t>(u.char32At(i)));
    return out;
}

std::string toUTF8(std::u32string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()))
        .toUTF8String(out);
    return out;
}

// Wider than the ASCII digits: any character with a Unicode numeric type counts, such as "½".
bool isNumeric(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
bool hasNumeric(std::u32string_view s) { return std::any_of(s.begin(), s.end(), isNumeric); }

std::vector<std::u32string> splitAtWhiteSpace(std::u32string_view text) {
    std::vector<std::u32string> pieces;
    std::u32string piece;
    for (char32_t c : text) {
        if (u_isUWhiteSpace(static_cast<UChar32>(c))) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // A moved-from string has no specified content, so it is cleared before the next word
            // is built in it.
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

// Hyphens are not edge punctuation, so "one-shot" and a lone "-" between two numbers survive. A
// piece made only of punctuation becomes an empty word.
std::u32string trimmed(std::u32string_view word) {
    auto isEdge = [](char32_t c) { return edgePunctuation.find(c) != std::u32string_view::npos; };
    while (!word.empty() && isEdge(word.front())) word.remove_prefix(1);
    while (!word.empty() && isEdge(word.back())) word.remove_suffix(1);
    return std::u32string(word);
}

std::string lower(std::u32string_view word) { return UnicodeText::lowercased(toUTF8(word)); }

// Copies into a new string and goes on behind each match, so inserted text is not searched again.
// The searched text must not be empty: it would match at the same place forever.
void replaceAll(std::string& s, std::string_view what, std::string_view with) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, from)) {
        out.append(s, from, at - from);
        out.append(with);
        from = at + what.size();
    }
    out.append(s, from, std::string::npos);
    s = std::move(out);
}

// The sentence as lower-case text and as words, with glued units split off
// ("120bpm" → "120", "bpm").
class SentenceWords {
public:
    // Punctuation is trimmed before the unit is split off, as "120bpm," does not end in a unit
    // until its comma is gone. words_ keeps the original case, which key() needs, and lowerWords_
    // holds the same words at the same indexes, so the two must grow together.
    explicit SentenceWords(const std::string& sentence) : text_(UnicodeText::lowercased(sentence)) {
        for (const auto& piece : splitAtWhiteSpace(toUTF32(sentence))) splitUnit(trimmed(piece));
        for (const auto& w : words_) lowerWords_.push_back(lower(w));
    }

    bool says(std::string_view phrase) const {
        const std::string t = UnicodeText::lowercased(toUTF8(trimmed(toUTF32(phrase))));
        if (t.empty()) return false;
        // A single word has to equal a whole word of the sentence, so "loop" is not found in
        // "looped". A phrase with a space or hyphen spans words and is searched in the whole text
        // instead, so "one-shot" is also found in "one-shots".
        if (t.find(' ') == std::string::npos && t.find('-') == std::string::npos) {
            return std::any_of(words_.begin(), words_.end(), [&](const auto& w) { return lower(trimmed(w)) == t; });
        }
        return text_.find(t) != std::string::npos;
    }

    // The first match wins: "field recording loop" is a field recording.
    std::optional<Kind> kind() const {
        if (says("field recording")) return Kind::fieldRecording;
        if (says("loop") || says("loops") || says("looping")) return Kind::loop;
        if (says("one-shot") || says("one shot") || says("oneshot")) return Kind::oneShot;
        return std::nullopt;
    }

    std::optional<SentenceReading::Span> tempo() const { return range(true); }
    std::optional<SentenceReading::Span> length() const { return range(false); }

    std::optional<std::string> key() const {
        for (std::size_t i = 0; i < words_.size(); ++i) {
            const auto& w = words_[i];
            // Only a capital can be a key, which keeps the article in "in a room" from being read
            // as the note A. The test for an empty word guards front().
            if (w.empty() || !u_isupper(static_cast<UChar32>(w.front()))) continue;
            auto tonic = DescriptorFilter::tonicNamed(toUTF8(w));
            if (!tonic) continue;
            // A capital note name alone is not enough, as a sentence may start with "A". It counts
            // after "in", "key" or "of", or before a word such as "minor": in "A pad in C" the A
            // has neither neighbour and is passed over, and the C follows "in".
            if (i > 0 && contains(keyWordsBefore, lowerWords_[i - 1])) return tonic;
            if (i + 1 < words_.size() && contains(keyWordsAfter, lowerWords_[i + 1])) return tonic;
        }
        return std::nullopt;
    }

private:
    void splitUnit(std::u32string word) {
        if (hasNumeric(word)) {
            const std::string lowered = lower(word);
            const std::u32string lowerWord = toUTF32(lowered);
            for (std::string_view unit : unitsLongestFirst) {
                // The unit must leave something in front of it. The lengths must agree because a
                // position found in the lower-case word is used in the original one, and
                // lowercasing can change the length of some text.
                if (unit.size() >= word.size() || lowerWord.size() != word.size()) continue;
                const std::u32string_view rest(word.data(), word.size() - unit.size());
                if (toUTF8(std::u32string_view(lowerWord).substr(rest.size())) != unit) continue;
                // What stands before the unit must be purely a number or range: "90-110bpm"
                // becomes "90-110" and "bpm", while "mp3s" stays one word although it ends in "s".
                if (!std::all_of(rest.begin(), rest.end(),
                                 [](char32_t c) { return isNumeric(c) || c == U'.' || c == U'-'; }))
                    continue;
                words_.emplace_back(rest);
                words_.push_back(toUTF32(unit));
                return;
            }
        }
        words_.push_back(std::move(word));
    }

    bool carriesNumbers(std::size_t i) const { return hasNumeric(words_[i]) || contains(connectors, lowerWords_[i]); }

    // Puts single spaces between the words, which span() relies on when it looks for " to " or "
    // and ". An empty stretch gives no text, so range() goes on to the next unit.
    std::optional<std::string> join(std::size_t from, std::size_t to) const {
        if (from >= to) return std::nullopt;
        std::string out;
        for (std::size_t j = from; j < to; ++j) {
            if (j > from) out += ' ';
            out += toUTF8(words_[j]);
        }
        return out;
    }

    // Collects the text of the range that belongs to the unit at i. Numbers before the unit are
    // preferred: "between 90 and 110 bpm" gives "90 and 110". Only if none stand there are those
    // behind it taken, as in "tempo 90 to 110".
    std::optional<std::string> rangeText(std::size_t i) const {
        std::size_t first = i;
        while (first > 0 && carriesNumbers(first - 1)) --first;
        if (first == i) {
            std::size_t end = i + 1;
            while (end < words_.size() && carriesNumbers(end)) ++end;
            return join(i + 1, end);
        }
        // Steps back over at most three bound words, so "less than 2 seconds" gives "less than 2"
        // and not just the number.
        std::size_t start = first;
        while (start > 0 && first - start < 3 && contains(bounds, lowerWords_[start - 1])) --start;
        return join(start, i);
    }

    // Tries each unit word in turn until one has a readable range. In "tempo loop at 120 bpm" the
    // word "tempo" has no number beside it, so the search goes on to "bpm" and reads "at 120".
    std::optional<SentenceReading::Span> range(bool tempo) const {
        for (std::size_t i = 0; i < words_.size(); ++i) {
            const auto& w = lowerWords_[i];
            if (tempo ? !contains(tempoUnits, w) : !contains(lengthUnits, w)) continue;
            const bool millis = !tempo && contains(millisecondUnits, w);
            const bool minutes = !tempo && contains(minuteUnits, w);
            // Minutes are read in minutes within the seconds limits, then turned into seconds.
            SentenceReading::Limits limits = tempo    ? SentenceReading::tempoLimits
                                             : millis ? SentenceReading::lengthMillisecondLimits
                                                      : SentenceReading::lengthLimits;
            if (minutes) limits = {limits.lower / 60, limits.upper / 60};
            const auto text = rangeText(i);
            if (!text) continue;
            auto span = SentenceReading::span(*text, limits);
            if (!span) continue;
            // Limits apply in the unit as written and the scale comes after: "500 ms" lies within
            // 10 to 600000 and becomes 0.5 seconds, while "20 minutes" is held at 10 and becomes
            // 600.
            const double scale = millis ? 0.001 : minutes ? 60.0 : 1.0;
            if (span->min) *span->min *= scale;
            if (span->max) *span->max *= scale;
            return span;
        }
        return std::nullopt;
    }

    std::string text_;
    std::vector<std::u32string> words_;
    std::vector<std::string> lowerWords_;
};

// Keeps only numeric characters and separators, so leftover words such as "at" or "about" do no
// harm. A comma is read as a decimal point: "1,5" becomes "1.5".
std::optional<double> partValue(std::string_view part) {
    std::string kept;
    for (char32_t c : toUTF32(part)) {
        if (c == U',') kept += '.';
        else if (c == U'.' || isNumeric(c)) kept += toUTF8(std::u32string_view(&c, 1));
    }
    return NumberText::parseDouble(kept);
}

}  // namespace

std::optional<SentenceReading::Span> SentenceReading::span(const std::string& text, Limits limits) {
    // A number outside the limits is moved to the nearer one, not refused: a tempo of 500 becomes
    // 300.
    auto clamp = [&](double v) { return std::min(limits.upper, std::max(limits.lower, v)); };
    std::string s = UnicodeText::lowercased(text);
    for (auto unit : rangeUnitWords) replaceAll(s, unit, " ");
    bool upper = false, lowerBound = false;
    // Bound markers are taken out before " to " becomes a dash. "up to 120" is thus left as a
    // single number with an upper bound, not split into two parts.
    for (auto marker : upperMarkers)
        if (s.find(marker) != std::string::npos) replaceAll(s, marker, " "), upper = true;
    for (auto marker : lowerMarkers)
        if (s.find(marker) != std::string::npos) replaceAll(s, marker, " "), lowerBound = true;
    replaceAll(s, " to ", "-");
    // "between 100 and 120", "100 or 120": the two numbers as a range.
    replaceAll(s, " and ", "-");
    replaceAll(s, " or ", "-");

    // Starts with one empty part, so back() is valid from the first character on.
    std::vector<std::string> parts{""};
    for (std::size_t i = 0; i < s.size();) {
        std::size_t width = 0;
        if (s[i] == '-' || s[i] == '~') width = 1;
        else if (s.compare(i, 3, "\u2013") == 0 || s.compare(i, 3, "\u2014") == 0) width = 3;
        if (width) {
            parts.emplace_back();
            i += width;
        } else {
            parts.back() += s[i++];
        }
    }
    // One number: "under 120" gives only a maximum, "over 90" only a minimum. With no marker, or
    // with both kinds, it is an exact value with both ends equal.
    if (parts.size() == 1) {
        const auto v = partValue(parts[0]);
        if (!v) return std::nullopt;
        if (upper && !lowerBound) return Span{std::nullopt, clamp(*v)};
        if (lowerBound && !upper) return Span{clamp(*v), std::nullopt};
        return Span{clamp(*v), clamp(*v)};
    }
    // Two or more parts: the first two make the range, and further parts and the bound markers are
    // not used. If one side has no number, that end stays open.
    const auto a = partValue(parts[0]), b = partValue(parts[1]);
    if (!a && !b) return std::nullopt;
    if (!a) return Span{std::nullopt, clamp(*b)};
    if (!b) return Span{clamp(*a), std::nullopt};
    const double lo = clamp(*a), hi = clamp(*b);
    // Numbers given in falling order are swapped, so "120-100" still yields a minimum of 100 and a
    // maximum of 120.
    return lo > hi ? Span{hi, lo} : Span{lo, hi};
}

std::optional<SentenceReading> SentenceReading::read(const std::string& sentence) {
    const SentenceWords words(sentence);
    SentenceReading reading{sentence, words.kind(), words.tempo(), words.length(), words.key()};
    if (!reading.kind && !reading.tempo && !reading.length && !reading.tonic) return std::nullopt;
    return reading;
}

// Parts the sentence did not name leave the filter as it was. A span is handed over with both its
// ends, an absent one as an empty optional; SentenceFilters::removed later compares both ends with
// the filter.
DescriptorFilter SentenceReading::applied(const DescriptorFilter& filter) const {
    DescriptorFilter out = filter;
    if (tempo) out.setBPM(tempo->min, tempo->max);
    if (length) out.setLength(length->min, length->max);
    if (tonic) out.setTonic(tonic);
    if (kind) out.setKind(*kind);
    return out;
}

}  // namespace velk
