/*
 * Loads tokenizer files under a size bound and checks what was parsed from them. read returns the
 * bytes, checkIds takes pairs the caller has already parsed, and mergeLines splits text the caller
 * holds. Nothing is kept between calls. The lines mergeLines returns borrow the caller's text, so
 * that text must outlive them.
 */
#include "VelkCore/Features/Audio/ML/Tokenizers/TokenizerFiles.hpp"

#include <unordered_map>

#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCheckpointFiles/Files/PackFileRead.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk::TokenizerFiles {

std::string read(const std::filesystem::path& file) {
    try {
        return PackFileRead::read(file, PackFileRead::maxVocabularyBytes);
    } catch (const PackFileError& error) {
        // Only the message is carried over, so callers meet one kind of load error; exceptions of
        // other types pass through unchanged.
        throw ModelLoadError::failed(error.what());
    }
}

void checkIds(const std::vector<std::pair<std::string_view, std::int32_t>>& entries, const std::string& fileName) {
    std::unordered_map<std::string_view, std::int32_t> last;
    last.reserve(entries.size());
    for (const auto& [symbol, id] : entries) last[symbol] = id;
    std::unordered_map<std::int32_t, std::string_view> owner;
    owner.reserve(last.size());
    for (const auto& [symbol, id] : entries) {
        // With a=1, b=1, a=2 the first pair is skipped because last[a] is 2, so id 1 belongs to b
        // alone and nothing clashes.
        if (last[symbol] != id) continue;  // replaced by a later pair of the symbol
        if (id < 0) {
            throw ModelLoadError::failed(fileName + " gives \"" + std::string(symbol) + "\" the negative id " +
                                         std::to_string(id));
        }
        const auto [at, fresh] = owner.emplace(id, symbol);
        // The same pair written twice finds its own symbol as the owner and passes.
        if (!fresh && at->second != symbol) {
            throw ModelLoadError::failed(fileName + " gives the id " + std::to_string(id) + " to both \"" +
                                         std::string(at->second) + "\" and \"" + std::string(symbol) + "\"");
        }
    }
}

std::vector<std::string_view> mergeLines(std::string_view text, const std::string& fileName,
                                         const std::function<bool(std::string_view)>& known) {
    if (!UnicodeText::isValidUTF8(text)) throw ModelLoadError::failed(fileName + " is not UTF-8 text");
    std::vector<std::string_view> lines;
    lines.reserve(text.size() / 8);
    std::size_t number = 0;
    // When no newline is left, end is text.size() and start becomes one more, which ends the loop;
    // text ending in a newline first yields an empty line, skipped below.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Skipped lines count too, so the number in an error matches the file.
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.starts_with("#version")) continue;
        const std::size_t space = line.find(' ');
        // Refuses " b", "ab", "a " and "a b c", in the order of the tests.
        if (space == 0 || space == std::string_view::npos || space + 1 == line.size() ||
            line.find(' ', space + 1) != std::string_view::npos) {
            throw ModelLoadError::failed(fileName + " line " + std::to_string(number) +
                                         " is not two symbols split by one space");
        }
        for (const std::string_view part : {line.substr(0, space), line.substr(space + 1)}) {
            if (!known(part)) {
                throw ModelLoadError::failed(fileName + " line " + std::to_string(number) + " names \"" +
                                             std::string(part) + "\", which is not in the vocabulary");
            }
        }
        lines.push_back(line);
    }
    if (lines.empty()) throw ModelLoadError::failed(fileName + " holds no merges");
    return lines;
}

}  // namespace velk::TokenizerFiles
