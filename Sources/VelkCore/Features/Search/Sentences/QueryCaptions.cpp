/*
 * Writes the request that asks a language model for captions of a sentence and reads the captions
 * back from its answer. The request is the constant instructions plus prompt(), while captions()
 * cuts the answer into lines, passes each through AnswerLine::clean and keeps the ones that are
 * short enough and new. SentenceFilters::removed takes a sentence's reading back out of a filter.
 * SentenceReport::text runs the same word count, reading and prompt and prints them, without
 * asking the model.
 */
#include "VelkCore/Features/Search/Sentences/QueryCaptions.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <optional>
#include <set>

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

constexpr std::u32string_view bullets = U"-\u2013\u2014\u2022*\u00B7";
constexpr std::u32string_view quotes = U"\"\u201C\u201D\u201E\u00AB\u00BB`\u2018\u2019'";

// The first and last code points of a text, with their byte widths.
struct Edge {
    char32_t c;
    std::size_t width;
};
// U8_NEXT moves i past the code point it reads, so i ends up as the width. It moves on ill-formed
// bytes too and then gives a negative value, which matches no mark in the tables, so loops that
// strip by width still make progress.
std::optional<Edge> first(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(s.data(), i, static_cast<int32_t>(s.size()), c);
    return Edge{static_cast<char32_t>(c), static_cast<std::size_t>(i)};
}
std::optional<Edge> last(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int32_t i = static_cast<int32_t>(s.size());
    UChar32 c;
    // Moves i back to the start of the last code point; what lies between i and the end is its
    // width.
    U8_PREV(s.data(), 0, i, c);
    return Edge{static_cast<char32_t>(c), s.size() - static_cast<std::size_t>(i)};
}
bool isNumericCharacter(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Takes off one bullet, or one number that ends in a dot or bracket: "- warm pad" and "12) warm
// pad" both give "warm pad". After a bullet the number is not looked at, so "- 808 kick" keeps its
// 808.
std::string_view withoutListMark(std::string_view line) {
    if (auto f = first(line); f && bullets.find(f->c) != std::u32string_view::npos)
        return UnicodeText::trimmingWhitespaces(line.substr(f->width));
    std::string_view rest = line;
    bool numbered = false;
    for (auto f = first(rest); f && isNumericCharacter(f->c); f = first(rest)) {
        rest.remove_prefix(f->width);
        numbered = true;
    }
    // The dot or bracket is what makes a number a list mark. In "808 kick" the digits are followed
    // by a space, so the line is returned whole.
    if (numbered && !rest.empty() && (rest.front() == '.' || rest.front() == ')'))
        return UnicodeText::trimmingWhitespaces(rest.substr(1));
    return line;
}

// Strips any run of quote marks from both ends, whether or not they pair up; marks inside the line
// stay.
std::string_view withoutQuotes(std::string_view line) {
    auto isQuote = [](char32_t c) { return quotes.find(c) != std::u32string_view::npos; };
    for (auto f = first(line); f && isQuote(f->c); f = first(line))
        line = UnicodeText::trimmingWhitespaces(line.substr(f->width));
    for (auto l = last(line); l && isQuote(l->c); l = last(line)) line.remove_suffix(l->width);
    return line;
}

// Counts the steps from white space into text, so double spaces add nothing and "one-shot" is one
// word.
std::size_t wordCount(std::string_view text) {
    std::size_t count = 0;
    bool inWord = false;
    for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
        UChar32 c;
        U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
        const bool space = u_isUWhiteSpace(c);
        if (!space && !inWord) ++count;
        inWord = !space;
    }
    return count;
}

// The form in which captions are compared, so that case and outer white space do not make two of
// them different.
std::string folded(std::string_view text) {
    return UnicodeText::lowercased(UnicodeText::trimmingWhitespacesAndNewlines(text));
}

}  // namespace

// Must stay defined above the instructions, which read both entries while static objects are
// initialized in order of definition. The entries go into the duplicate check of captions() as
// written, so they have to be lower-case and trimmed already.
const std::vector<std::string> QueryCaptions::examples{"punchy 808 kick", "warm analog pad"};

const std::string QueryCaptions::instructions =
    "You name sounds for a sample library's search box. You write short English captions of the kind a "
    "listening model was trained on, such as \"" + examples[0] + "\" or \"" + examples[1] + "\". You never rank, "
    "recommend or explain: you answer with the captions only, one per line.";

// "warm pad" has two words and is taken as a name; "warm analog pad" has three and is worth a
// request.
bool QueryCaptions::worthWriting(std::string_view sentence) { return wordCount(sentence) >= fewestWords; }

// The sentence comes last, after everything the request asks: the decoder
// keeps the fixed text read from one request to the next and reads only the
// sentence (fixed text after it would be read again every time).
std::string QueryCaptions::lead() const {
    // The count is part of the text, so two requests share this beginning only when they ask for
    // the same number.
    return "A musician describes the sound they are looking for. Write " + std::to_string(count) +
           " short captions for sounds that match it, the way a sampler names a preset. Answer in English whatever "
           "language the description is in. Each caption is three to six words, names what the sound is and how it "
           "sounds, and is not a sentence. No numbering, no quotes, no explanation, and no line that repeats the "
           "description.\n\nThe description: ";
}

// The sentence is appended to an unchanged lead(), which keeps the lead an exact beginning of the
// prompt, as SentenceRequest requires.
std::string QueryCaptions::prompt() const { return lead() + sentence; }

std::vector<std::string> QueryCaptions::captions(std::string_view answer) const {
    std::vector<std::string> out;
    // Has to come before the cast below, where a negative count would turn into a huge size.
    if (count < 1) return out;
    const std::string key = folded(sentence);
    const auto wanted = static_cast<std::size_t>(std::min(count, mostWanted));
    // The sentence and the instructions' examples are taken from the start.
    std::set<std::string> taken(examples.begin(), examples.end());
    std::size_t start = 0;
    // Without a further newline, end is the answer's size and start becomes one more, which ends
    // the loop. An answer that closes with a newline gives one last empty line, which is skipped.
    while (start <= answer.size() && out.size() < wanted) {
        const std::size_t end = std::min(answer.find('\n', start), answer.size());
        const std::string_view line = answer.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        std::string caption = AnswerLine::clean(line);
        // Measured after cleaning and in characters, not bytes, so accented text gets the same
        // room; exactly 60 still passes.
        if (caption.empty() || UnicodeText::characterCount(caption) > longest) continue;
        std::string seen = folded(caption);
        // Drops an echo of the sentence, a copied example and a repeat of an earlier line.
        // insert() reports false for a text already in the set, so one call both tests and records
        // it.
        if (seen == key || !taken.insert(std::move(seen)).second) continue;
        out.push_back(std::move(caption));
    }
    return out;
}

std::string AnswerLine::clean(std::string_view line) {
    line = withoutQuotes(withoutListMark(UnicodeText::trimmingWhitespacesAndNewlines(line)));
    // Looking at single bytes is enough, as these marks are ASCII and never occur inside a longer
    // UTF-8 character.
    while (!line.empty() && std::string_view(".!;,").find(line.back()) != std::string_view::npos)
        line.remove_suffix(1);
    return std::string(UnicodeText::trimmingWhitespaces(line));
}

DescriptorFilter SentenceFilters::removed(const DescriptorFilter& current) const {
    DescriptorFilter out = current;
    // Each part goes back only while it still equals what the sentence set. If the sentence set
    // 100 to 120 and the user moved the minimum to 90, the tempo no longer matches and both ends
    // stay as the user left them.
    if (reading.kind && current.currentKind() == *reading.kind) out.setKind(before.currentKind());
    if (const auto& t = reading.tempo; t && current.currentBPMMin() == t->min && current.currentBPMMax() == t->max)
        out.setBPM(before.currentBPMMin(), before.currentBPMMax());
    if (const auto& l = reading.length;
        l && current.currentLengthMin() == l->min && current.currentLengthMax() == l->max)
        out.setLength(before.currentLengthMin(), before.currentLengthMax());
    if (reading.tonic && current.currentTonic() == reading.tonic) out.setTonic(before.currentTonic());
    return out;
}

std::string SentenceReport::text() const {
    std::vector<std::string> lines{"sentence: " + sentence};
    const std::size_t n = wordCount(sentence);
    if (n < QueryCaptions::fewestWords) {
        lines.push_back("words: " + std::to_string(n) + ", under the " + std::to_string(QueryCaptions::fewestWords) +
                        " a sentence needs, so this is a name");
        lines.push_back("bar: nothing; the words are searched as they are");
    } else {
        lines.push_back("words: " + std::to_string(n));
        if (const auto reading = SentenceReading::read(sentence)) {
            std::vector<std::string> parts;
            if (reading->kind) parts.push_back("type " + std::string(toString(*reading->kind)));
            // Applied to a default filter, so the chips listed come from this sentence and not
            // from a filter in use.
            for (const auto& chip : reading->applied(DescriptorFilter()).activeFilters()) parts.push_back(chip.title);
            std::string bar;
            for (const auto& part : parts) bar += (bar.empty() ? "" : ", ") + part;
            lines.push_back("bar: " + bar);
            lines.push_back("note: a chip is set only when a sound in the library keeps it, which this print does not read");
        } else {
            lines.push_back(
                "bar: nothing; a description states no type, tempo, key or length, so the words are searched as they are");
        }
        lines.push_back("model: " + std::to_string(QueryCaptions::mostWanted) +
                        " captions on a pause, on a computer that can write them");
        lines.push_back("instructions: " + QueryCaptions::instructions);
        lines.push_back("prompt: " + QueryCaptions{sentence, QueryCaptions::mostWanted}.prompt());
    }
    std::string out;
    for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
    return out;
}

}  // namespace velk
