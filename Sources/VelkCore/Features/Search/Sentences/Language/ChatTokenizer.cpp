/*
 * Loads a chat checkpoint's vocabulary, special tokens and merges, and converts between text and
 * token ids with them. The constructor gathers every symbol's id first, since the merge check, the
 * pair tokenizer and the tables by id are all built from that map. encode() cuts the text at
 * special tokens and hands the rest to the pair tokenizer, while decode() goes back through the
 * tables by id. chat() writes the one message form whose template the constructor accepts, and its
 * markers become single ids in encode().
 */
#include "VelkCore/Features/Search/Sentences/Language/ChatTokenizer.hpp"

#include <algorithm>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Tokenizers/TokenizerFiles.hpp"
#include "VelkCore/Features/Audio/ML/Tokenizers/TokenizerVocabulary.hpp"

namespace velk {

namespace {

// Parsing runs with exceptions off, so bad JSON comes back as a discarded value and is reported as
// a ModelLoadError with the file's name.
nlohmann::json readJSON(const std::filesystem::path& file) {
    const auto json = nlohmann::json::parse(TokenizerFiles::read(file), nullptr, false);
    if (json.is_discarded()) throw ModelLoadError::failed(file.filename().string() + " is not valid JSON");
    return json;
}

// ASCII digits only; digits of other scripts stay within the ordinary runs.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ChatTokenizer::ChatTokenizer(const std::filesystem::path& folder) {
    std::unordered_map<std::string, std::int32_t> ids;
    std::int32_t highest = -1;
    {
        const TokenizerVocabulary vocab(folder / "vocab.json");
        for (const auto& [symbol, id] : vocab.entries()) {
            // The largest id sets the length of the tables by id below, so this bound limits them
            // to 16,777,217 entries however odd the file is.
            if (id > (1 << 24)) throw ModelLoadError::failed("vocab.json gives \"" + std::string(symbol) + "\" no usable id");
            ids.insert_or_assign(std::string(symbol), id);
            highest = std::max(highest, id);
        }
    }

    const nlohmann::json tokenizer = readJSON(folder / "tokenizer.json");
    const auto added = tokenizer.find("added_tokens");
    if (added == tokenizer.end() || !added->is_array()) throw ModelLoadError::failed("tokenizer.json names no added tokens");
    for (const auto& token : *added) {
        const std::string content = token.value("content", std::string());
        const std::int64_t id = token.value("id", std::int64_t{-1});
        if (content.empty() || id < 0 || id > (1 << 24)) throw ModelLoadError::failed("tokenizer.json has an unusable added token");
        // Only tokens flagged special are matched whole by encode() and left out by decode(); the
        // other added tokens just get an id and a symbol.
        if (token.value("special", false)) special_.emplace_back(content, static_cast<std::int32_t>(id));
        // emplace leaves an id already read from vocab.json in place.
        ids.emplace(content, static_cast<std::int32_t>(id));
        highest = std::max(highest, static_cast<std::int32_t>(id));
    }
    // encode() takes the first token that matches, so a longer token has to come before one that
    // is its prefix, or it would never be found.
    std::sort(special_.begin(), special_.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });

    // The template is rendered by chat(): it must be the ChatML form it writes.
    const nlohmann::json config = readJSON(folder / "tokenizer_config.json");
    const std::string chatTemplate = config.value("chat_template", std::string());
    // The template's source text is searched, not its rendered result, so one that differs merely
    // in spacing is refused too. A missing template reads as an empty string and fails here as
    // well.
    if (chatTemplate.find("'<|im_start|>' + message['role'] + '\n' + message['content'] + '<|im_end|>'") ==
                std::string::npos ||
        chatTemplate.find("'<|im_start|>assistant\n'") == std::string::npos)
        throw ModelLoadError::failed("tokenizer_config.json has a chat template other than the ChatML form");
    for (const char* needed : {"<|im_start|>", "<|im_end|>"}) {
        const bool found = std::any_of(special_.begin(), special_.end(), [&](const auto& s) { return s.first == needed; });
        if (!found) throw ModelLoadError::failed(std::string("tokenizer.json has no special token ") + needed);
    }
    // The check above guarantees a match, so endOfTurn_ does not keep its initial -1.
    for (const auto& [content, id] : special_)
        if (content == "<|im_end|>") endOfTurn_ = id;

    const std::string mergesText = TokenizerFiles::read(folder / "merges.txt");
    // A merge symbol counts as known if it has an id or stands for a single byte, so `ids` must be
    // complete by now, added tokens included.
    const auto lines = TokenizerFiles::mergeLines(mergesText, "merges.txt", [&](std::string_view symbol) {
        return ids.contains(std::string(symbol)) || BPETokenizer::isByteCharacter(symbol);
    });
    bpe_ = std::make_unique<BPETokenizer>(ids, std::vector<std::string>(lines.begin(), lines.end()));
    // Ids that no symbol uses keep an empty string, which decode() turns into no text.
    symbols_.assign(static_cast<std::size_t>(highest + 1), std::string());
    isSpecial_.assign(symbols_.size(), false);
    for (const auto& [symbol, id] : ids) symbols_[static_cast<std::size_t>(id)] = symbol;
    for (const auto& [content, id] : special_) isSpecial_[static_cast<std::size_t>(id)] = true;
}

std::vector<std::int32_t> ChatTokenizer::encode(std::string_view text) const {
    std::vector<std::int32_t> out;
    // Between special tokens, every digit stands alone, and the runs between
    // digits go through the byte-level split and pairs.
    auto plain = [&](std::string_view part) {
        std::size_t start = 0;
        // Runs one step past the end so that the last run is flushed too. "ab12c" is tokenized as
        // "ab", "1", "2", "c"; an empty part yields nothing.
        for (std::size_t i = 0; i <= part.size(); ++i) {
            if (i < part.size() && !isDigit(part[i])) continue;
            if (i > start) {
                const auto ids = bpe_->tokenize(part.substr(start, i - start));
                out.insert(out.end(), ids.begin(), ids.end());
            }
            if (i < part.size()) {
                const auto ids = bpe_->tokenize(part.substr(i, 1));
                out.insert(out.end(), ids.begin(), ids.end());
            }
            start = i + 1;
        }
    };
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // compare() cuts the range at the end of the text, so a token longer than what is left
        // simply does not match.
        const auto special = std::find_if(special_.begin(), special_.end(), [&](const auto& s) {
            return text.compare(i, s.first.size(), s.first) == 0;
        });
        if (special == special_.end()) {
            ++i;
            continue;
        }
        // The text before the token goes out first to keep the ids in order. For
        // "<|im_start|>user" that part is empty, the id is pushed, and `start` moves to 12,
        // leaving "user" for the call after the loop.
        plain(text.substr(start, i - start));
        out.push_back(special->second);
        i += special->first.size();
        start = i;
    }
    plain(text.substr(start));
    return out;
}

std::string ChatTokenizer::decode(const std::vector<std::int32_t>& ids) const {
    // The byte-to-character mapping turned round, built once on first use and shared by all
    // tokenizers.
    static const std::unordered_map<std::string, char> bytes = [] {
        std::unordered_map<std::string, char> made;
        for (int b = 0; b < 256; ++b) made.emplace(BPETokenizer::byteCharacter(static_cast<std::uint8_t>(b)), static_cast<char>(b));
        return made;
    }();
    std::string text;
    for (std::int32_t id : ids) {
        // Negative ids and ids beyond the table are skipped without an error, just like special
        // tokens.
        if (id < 0 || static_cast<std::size_t>(id) >= symbols_.size() || isSpecial_[static_cast<std::size_t>(id)]) continue;
        const std::string& symbol = symbols_[static_cast<std::size_t>(id)];
        // Each symbol is a run of UTF-8 characters, each standing for one byte.
        for (std::size_t at = 0; at < symbol.size();) {
            const auto lead = static_cast<unsigned char>(symbol[at]);
            // The lead byte tells the character's length: 0xC4 is below 0xE0, so two bytes are
            // taken.
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            const auto found = bytes.find(symbol.substr(at, length));
            // Raw bytes are appended without a UTF-8 check, so a character whose bytes are spread
            // over several ids is whole only if all of them are passed in one call.
            if (found != bytes.end()) text.push_back(found->second);
            at += length;
        }
    }
    return text;
}

std::string ChatTokenizer::chat(std::string_view system, std::string_view user) {
    std::string text = "<|im_start|>system\n";
    text.append(system);
    text += "<|im_end|>\n<|im_start|>user\n";
    text.append(user);
    // The assistant's turn is opened but not closed, so the text ends where the model's reply
    // begins.
    text += "<|im_end|>\n<|im_start|>assistant\n";
    return text;
}

}  // namespace velk
