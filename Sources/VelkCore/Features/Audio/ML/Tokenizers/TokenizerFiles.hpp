#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk {

// The one reading of a byte-level tokenizer's files that the listening
// model's and the language model's tokenizers share. Every failure is a
// ModelLoadError::failed sentence naming the file.
namespace TokenizerFiles {

// The file's bytes, a regular file within the bound for tokenizer files.
std::string read(const std::filesystem::path& file);

// (symbol, id) pairs of a vocabulary file in file order, a later pair of a
// symbol winning: every id non-negative and no id given to two symbols.
void checkIds(const std::vector<std::pair<std::string_view, std::int32_t>>& entries, const std::string& fileName);

// The merges of a merges file's text in rank order, viewing the text:
// "#version" lines and blank lines skipped, CRLF line ends accepted. Each
// line is two symbols split by one space, each known to the tokenizer
// (`known`: a vocabulary symbol or a byte character); the text is UTF-8 and
// holds at least one merge.
std::vector<std::string_view> mergeLines(std::string_view text, const std::string& fileName,
                                         const std::function<bool(std::string_view)>& known);

}  // namespace TokenizerFiles

}  // namespace velk
