/*
 * Loads a vocabulary in up to two passes: a scan of the text in place, then a general SAX parse if
 * the scan gives up. Both fill entries_ with views, into text_ and decoded_ after the scan or into
 * owned_ after the general parse, so those buffers must stay unchanged while the views are in use.
 * The scan reports no error itself; the general parse decides whether a document the scan left is
 * broken, of the wrong shape or acceptable. The id checks run last, on whichever result stands.
 */
#include "VelkCore/Features/Audio/ML/Tokenizers/TokenizerVocabulary.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Tokenizers/TokenizerFiles.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

// Every event of a general JSON parse, for documents the plain reader leaves:
// {"symbol": id, ...} still read without a document tree, anything else told
// apart as a syntax error or a wrong value.
class VocabularyEvents final : public nlohmann::json_sax<nlohmann::json> {
public:
    // Owned strings, not views: the parser's string buffers do not outlast the callbacks.
    std::vector<std::pair<std::string, std::int32_t>> vocab;
    bool invalid = false;
    bool syntaxError = false;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t id) override {
        // The parser reports negative numbers here. One that fits 32 bits is kept as an entry, so
        // that checkIds can refuse it by name.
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
        // Only the outermost object may open. Returning true even for a nested one keeps the parse
        // going, so a syntax error further on is still found.
        if (depth_++ != 0) invalid = true;
        return true;
    }
    bool key(string_t& symbol) override {
        // Keys of nested objects are dropped; the document is already marked invalid by then.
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
        // A bare number as the whole document arrives at depth 0, and one in a nested object at
        // depth 2 or more; neither has a top-level key to pair with.
        if (depth_ != 1) return value();
        vocab.emplace_back(std::move(key_), id);
        return true;
    }

    int depth_ = 0;
    std::string key_;
};

// JSON's four whitespace characters; std::isspace would also accept vertical tab and form feed.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

TokenizerVocabulary::TokenizerVocabulary(const std::filesystem::path& file) {
    text_ = TokenizerFiles::read(file);
    // A failed scan may leave some entries behind, which readAny clears before it starts.
    if (!readPlain()) readAny(file);
    TokenizerFiles::checkIds(entries_, file.filename().string());
}

// The form a checkpoint's vocabulary has, read in place: one object of
// strings to integers. Symbols without escapes are views of the text; the few
// with escapes are spelled out into `decoded_`, sized up front (a decoded
// symbol is never longer than its escaped form), so no view ever moves. Any
// other document, valid or not, answers false and goes to the general parse,
// which tells its errors apart.
bool TokenizerVocabulary::readPlain() {
    // Checked once up front, so the scan can go byte by byte: in valid UTF-8 a quote or backslash
    // byte is never part of a longer character.
    if (!UnicodeText::isValidUTF8(text_)) return false;
    decoded_.resize(text_.size());
    std::size_t written = 0;
    const char* p = text_.data();
    const char* const end = p + text_.size();
    auto skipSpaces = [&] {
        while (p < end && isSpace(*p)) ++p;
    };
    // Moves p only when all four digits are valid.
    auto hex4 = [&](std::uint32_t& unit) {
        if (end - p < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(p[i]);
            if (d < 0) return false;
            unit = unit * 16 + std::uint32_t(d);
        }
        p += 4;
        return true;
    };
    // Appends the code point as UTF-8. U+00E9 takes the two-byte branch: 0xC0 | 3 gives C3 and
    // 0x80 | 0x29 gives A9.
    auto put = [&](std::uint32_t cp) {
        char* out = decoded_.data() + written;
        if (cp < 0x80) {
            out[0] = char(cp);
            written += 1;
        } else if (cp < 0x800) {
            out[0] = char(0xC0 | (cp >> 6));
            out[1] = char(0x80 | (cp & 0x3F));
            written += 2;
        } else if (cp < 0x10000) {
            out[0] = char(0xE0 | (cp >> 12));
            out[1] = char(0x80 | ((cp >> 6) & 0x3F));
            out[2] = char(0x80 | (cp & 0x3F));
            written += 3;
        } else {
            out[0] = char(0xF0 | (cp >> 18));
            out[1] = char(0x80 | ((cp >> 12) & 0x3F));
            out[2] = char(0x80 | ((cp >> 6) & 0x3F));
            out[3] = char(0x80 | (cp & 0x3F));
            written += 4;
        }
    };
    // After the opening quote; leaves p past the closing one.
    auto symbol = [&](std::string_view& out) {
        const char* start = p;
        while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
        // JSON forbids raw control characters in strings. The cast matters where char is signed:
        // without it, bytes from 0x80 up would count as below 0x20.
        if (p == end || static_cast<unsigned char>(*p) < 0x20) return false;
        if (*p == '"') {
            out = std::string_view(start, std::size_t(p - start));
            ++p;
            return true;
        }
        // The first escape ends the view into the text: the part already scanned is copied, and
        // the rest of the symbol is built after it in decoded_.
        const std::size_t first = written;
        std::copy(start, p, decoded_.data() + written);
        written += std::size_t(p - start);
        while (p < end) {
            const char c = *p++;
            if (c == '"') {
                out = std::string_view(decoded_.data() + first, written - first);
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                decoded_[written++] = c;
                continue;
            }
            if (p == end) return false;
            switch (const char e = *p++) {
            case '"': case '\\': case '/': decoded_[written++] = e; break;
            case 'b': decoded_[written++] = '\b'; break;
            case 'f': decoded_[written++] = '\f'; break;
            case 'n': decoded_[written++] = '\n'; break;
            case 'r': decoded_[written++] = '\r'; break;
            case 't': decoded_[written++] = '\t'; break;
            case 'u': {
                std::uint32_t unit = 0;
                if (!hex4(unit)) return false;
                // A low surrogate with no high one before it is no character, so the document goes
                // to the general parse.
                if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return false;
                    p += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                put(unit);
                break;
            }
            default: return false;
            }
        }
        return false;
    };
    // A JSON integer that fits 32 bits; fractions and exponents are left to
    // the general parse, which refuses them as ids.
    auto id = [&](std::int32_t& out) {
        const bool negative = p < end && *p == '-';
        if (negative) ++p;
        if (p == end || *p < '0' || *p > '9') return false;
        // JSON allows no leading zeros: 0 passes, 07 does not.
        if (*p == '0' && p + 1 < end && p[1] >= '0' && p[1] <= '9') return false;
        std::int64_t value = 0;
        int digits = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            // Ten digits are enough for 2147483647, and stopping there keeps the 64-bit value from
            // overflowing on a long run of digits.
            if (++digits > 10) return false;
            value = value * 10 + (*p++ - '0');
        }
        if (p < end && (*p == '.' || *p == 'e' || *p == 'E')) return false;
        if (negative) value = -value;
        // Tested after the sign is applied, so -2147483648 fits while 2147483648 does not.
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
            return false;
        out = std::int32_t(value);
        return true;
    };

    entries_.reserve(text_.size() / 12);
    skipSpaces();
    if (p == end || *p++ != '{') return false;
    skipSpaces();
    // An empty object is accepted and leaves no entries.
    if (p < end && *p == '}') {
        ++p;
    } else {
        while (true) {
            std::string_view name;
            std::int32_t value = 0;
            if (p == end || *p++ != '"' || !symbol(name)) return false;
            skipSpaces();
            if (p == end || *p++ != ':') return false;
            skipSpaces();
            if (!id(value)) return false;
            entries_.emplace_back(name, value);
            skipSpaces();
            if (p == end) return false;
            const char c = *p++;
            if (c == '}') break;
            if (c != ',') return false;
            // The next round must start with a quote, so a trailing comma as in {"a":1,} makes the
            // scan give up.
            skipSpaces();
        }
    }
    skipSpaces();
    // Anything but whitespace after the closing brace also sends the document to the general
    // parse.
    return p == end;
}

void TokenizerVocabulary::readAny(const std::filesystem::path& file) {
    // The views go before the buffer they may point into.
    entries_.clear();
    decoded_.clear();
    VocabularyEvents events;
    const bool parsed = nlohmann::json::sax_parse(text_, &events);
    // Tested before invalid, since a document can have both faults and the syntax error takes
    // precedence.
    if (!parsed || events.syntaxError)
        throw Error("The tokenizer file " + file.filename().string() + " is not valid JSON.");
    if (events.invalid) throw ModelLoadError::failed("invalid tokenizer vocabulary");
    // The strings must reach their final place before views of them are taken; events is gone when
    // this method returns, and owned_ must not change afterwards.
    owned_ = std::move(events.vocab);
    entries_.reserve(owned_.size());
    for (const auto& [name, value] : owned_) entries_.emplace_back(name, value);
}

}  // namespace velk
