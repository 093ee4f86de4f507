/*
 * Turns free text about audio files into structured fields: keyword strings into lists, and
 * underscore-separated file names into title, creator and source. parse() runs cheap character
 * tests on the raw name, then drops the extension, splits at each underscore and asks isCatID()
 * about the first part. fill() merges two records field by field, so sources have to be applied in
 * order of preference. The helpers share no state, and their letter and digit tests cover ASCII
 * alone, whatever the locale.
 */
#include "VelkCore/Model/Records/FileMetadata.hpp"

#include <unordered_set>

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {
namespace {

void fillText(std::string& field, const std::string& other) {
    if (field.empty()) field = other;
}

bool isUpper(char ch) { return ch >= 'A' && ch <= 'Z'; }
bool isLower(char ch) { return ch >= 'a' && ch <= 'z'; }
bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The name without its extension: the text after the last "." of a name
// that does not start with it.
std::string_view withoutExtension(std::string_view name) {
    // A dot at either end is no extension: ".wav" and "name." come back whole, while "a.b.wav"
    // gives "a.b".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return name;
    return name.substr(0, dot);
}

}  // namespace

void FileMetadata::fill(const FileMetadata& other) {
    fillText(title, other.title);
    fillText(description, other.description);
    // The list is taken whole or not at all; two keyword lists are not merged.
    if (keywords.empty()) keywords = other.keywords;
    fillText(category, other.category);
    fillText(subcategory, other.subcategory);
    fillText(ucsID, other.ucsID);
    fillText(creator, other.creator);
    fillText(source, other.source);
    fillText(originator, other.originator);
    fillText(date, other.date);
}

std::vector<std::string> FileMetadata::splitKeywords(std::string_view text) {
    constexpr std::size_t maxKeywords = 60;
    constexpr std::size_t maxCharacters = 60;
    std::vector<std::string> keywords;
    std::unordered_set<std::string> seen;
    std::size_t start = 0;
    // Runs one step past the last byte, so that the final piece, which has no separator after it,
    // is handled too.
    for (std::size_t i = 0; i <= text.size() && keywords.size() < maxKeywords; ++i) {
        const bool separator = i == text.size() || text[i] == ';' || text[i] == ',' || text[i] == '|' ||
                               text[i] == '\n' || text[i] == '\r';
        if (!separator) continue;
        const std::string_view piece = UnicodeText::trimmingWhitespacesAndNewlines(text.substr(start, i - start));
        // Moves on before the skips below, so a rejected piece is not glued to the next one.
        start = i + 1;
        // An overlong piece is dropped rather than cut, and does not count towards the limit.
        if (piece.empty() || UnicodeText::characterCount(piece) > maxCharacters) continue;
        // The first spelling stays: "Rain; wind, RAIN" gives "Rain" and "wind".
        if (!seen.insert(UnicodeText::lowercased(piece)).second) continue;
        keywords.emplace_back(piece);
    }
    return keywords;
}

namespace UCSName {

bool isCatID(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isUpper(text[i])) ++i;
    // The run of capitals takes in the first letter of a following word: in "AMBPark" it is
    // "AMBP", and "a" is the small letter required here.
    if (i < 3 || i >= text.size() || !isLower(text[i])) return false;
    ++i;
    while (i < text.size() && (isUpper(text[i]) || isLower(text[i]) || isDigit(text[i]))) ++i;
    if (i == text.size()) return true;
    if (text[i] != '-' || i + 1 == text.size()) return false;
    return text.find('_', i + 1) == std::string_view::npos;
}

std::optional<FileMetadata> parse(std::string_view fileName) {
    // Cheap test first: most names in a library are not UCS names.
    if (fileName.size() < 8) return std::nullopt;
    std::size_t capitals = 0;
    while (capitals < fileName.size() && isUpper(fileName[capitals])) ++capitals;
    if (capitals < 3 || capitals >= fileName.size() || !isLower(fileName[capitals])) return std::nullopt;
    // Three parts need two underscores. They may still sit in the extension, hence the second
    // count after the split.
    const std::size_t firstUnderscore = fileName.find('_', capitals + 1);
    if (firstUnderscore == std::string_view::npos || fileName.find('_', firstUnderscore + 1) == std::string_view::npos)
        return std::nullopt;

    const std::string_view stem = withoutExtension(fileName);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= stem.size(); ++i) {
        if (i == stem.size() || stem[i] == '_') {
            parts.push_back(stem.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() < 3 || !isCatID(parts[0])) return std::nullopt;

    FileMetadata metadata;
    // Without a dash, find() gives npos and substr() keeps the whole part; "AMBPark-Set" becomes
    // "AMBPark".
    metadata.ucsID = std::string(parts[0].substr(0, parts[0].find('-')));

    std::string_view title = parts[1];
    // "Birds-Morning walk" becomes "Morning walk", while "City park-Dawn" stays whole because of
    // the space before its dash.
    const std::size_t dash = title.find('-');
    if (dash != std::string_view::npos) {
        // A short prefix without spaces names a vendor's own category.
        const std::string_view prefix = title.substr(0, dash);
        if (prefix.find(' ') == std::string_view::npos && UnicodeText::characterCount(prefix) <= 24)
            title = title.substr(dash + 1);
    }
    title = UnicodeText::trimmingWhitespaces(title);
    // An empty title rejects the name; an empty creator or source does not.
    if (title.empty()) return std::nullopt;
    metadata.title = std::string(title);
    metadata.creator = std::string(UnicodeText::trimmingWhitespaces(parts[2]));
    if (parts.size() >= 4) metadata.source = std::string(UnicodeText::trimmingWhitespaces(parts[3]));
    return metadata;
}

}  // namespace UCSName

}  // namespace velk
