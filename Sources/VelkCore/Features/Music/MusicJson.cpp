// The shared rules of the drum and melody records' JSON values.
#include "VelkCore/Features/Music/MusicJson.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "VelkCore/Model/Records/RecordCoding.hpp"

namespace velk::MusicJson {
namespace {

using Case = RecordCodingError::Case;

// The one place that throws in this namespace. Being noreturn, it lets a function such as
// integer() end in a failure without a return value.
[[noreturn]] void codingFails(Case which, const std::string& sentence) { throw RecordCodingError(which, sentence); }

}  // namespace

namespace {

// JSON has no text for NaN or infinity, and dump() would write null for them, so they are refused
// before anything is written.
void requireFinite(double value, const char* key) {
    if (!std::isfinite(value))
        codingFails(Case::notFinite, std::string("The value of \"") + key + "\" is not a finite number.");
}

// The double whose shortest text is the float's.
double shortestWide(float value) {
    char shortest[32];
    const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
    // Starts as the plainly widened float, which stays the result should from_chars fail, since
    // that leaves its target untouched.
    double wide = value;
    std::from_chars(shortest, written.ptr, wide);
    return wide;
}

}  // namespace

Json finiteNumber(double value, const char* key) {
    requireFinite(value, key);
    return value;
}

// The check takes the float widened to double, which is exact, so nothing finite is refused.
Json finiteFloat(float value, const char* key) {
    requireFinite(value, key);
    return shortestWide(value);
}

void appendFiniteNumber(std::string& out, double value, const char* key) {
    requireFinite(value, key);
    // A whole number below 10^15 is written by dump() as its digits and
    // ".0"; step positions mostly are.
    if (value != 0 && std::fabs(value) < 1e15 && std::trunc(value) == value) {
        // Zero is kept out of this branch because the integer cast would lose the sign of -0.0.
        // The longest text here is a minus and 15 digits, which fits the buffer; 12 comes out as
        // "12.0".
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value));
        out.append(digits, written.ptr);
        out += ".0";
        return;
    }
    // Otherwise the formatter dump() itself uses, without a JSON value and a
    // serializer made for each number.
    char text[64];
    // This formatter accepts finite values only, hence the check at the top. It returns the end of
    // the text and adds no terminator, so the length comes from the pointers. It sits in the
    // library's internal namespace, so a library update can change it.
    const char* end = nlohmann::detail::to_chars(text, text + sizeof text, value);
    out.append(text, static_cast<std::size_t>(end - text));
}

void appendFiniteFloat(std::string& out, float value, const char* key) {
    requireFinite(value, key);
    appendFiniteNumber(out, shortestWide(value), key);
}

namespace {

// Multiplying this by a byte value copies that value into all eight bytes: times 0x20 gives
// 0x2020202020202020.
constexpr std::uint64_t everyByte = 0x0101010101010101u;
constexpr std::uint64_t everyHighBit = 0x8080808080808080u;

// Whether a byte of `word` is below `limit` (at most 128), as a whole.
constexpr bool anyByteBelow(std::uint64_t word, std::uint64_t limit) {
    // Subtracting sets a byte's high bit when the byte is below the limit: 0x1f - 0x20 gives 0xff,
    // while 0x20 - 0x20 gives 0. The ~word term drops bytes whose high bit was already set. A
    // borrow can wrongly mark the next byte, but only after a lower byte really was below, so the
    // answer holds for the word and not for single bytes.
    return ((word - everyByte * limit) & ~word & everyHighBit) != 0;
}

// XOR turns the bytes equal to the value into zero, the one byte value below 1.
constexpr bool anyByteIs(std::uint64_t word, std::uint64_t value) { return anyByteBelow(word ^ (everyByte * value), 1); }

// A byte JSON escapes or that is not ASCII: eight at a time, as every id
// of a long melody's notes passes here.
bool needsEscaping(const std::string& text) {
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        // Copied with memcpy because the text need not be aligned for a 64-bit read. Byte order
        // does not matter, as only the presence of a byte is asked.
        std::memcpy(&word, text.data() + at, sizeof word);
        if ((word & everyHighBit) != 0 || anyByteBelow(word, 0x20) || anyByteIs(word, '"') ||
            anyByteIs(word, '\\') || anyByteIs(word, 0x7f))
            return true;
    }
    // The last zero to seven bytes; a 36-character UUID leaves four. A byte from 0x80 up is caught
    // whether char is signed (below 0x20) or not (above 0x7e).
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return true;
    }
    return false;
}

}  // namespace

void appendText(std::string& out, const std::string& text) {
    // Printable ASCII but the quote and the backslash is written as it is;
    // anything else goes through dump() for its escapes and its UTF-8 check.
    if (needsEscaping(text)) {
        // dump() throws the library's own error when the text is not valid UTF-8.
        out += Json(text).dump();
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + text.size() + 2);
    // Taken after the resize, which may move the string's memory. The two extra bytes are the
    // quotes.
    char* next = out.data() + at;
    *next++ = '"';
    std::memcpy(next, text.data(), text.size());
    next[text.size()] = '"';
}

Json parsedObject(std::string_view bytes, const char* what) {
    // With exceptions turned off, bad syntax comes back as a discarded value, so it and a valid
    // array or number fail with the same error below.
    Json json = Json::parse(bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        codingFails(Case::invalidJSON, std::string("The ") + what + " is not a JSON object.");
    return json;
}

// The pointer refers into `object` and lasts only while that is alive and unchanged. A key whose
// value is null is found, not treated as absent.
const Json* optionalKey(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const Json& requiredKey(const Json& object, const char* key) {
    const Json* found = optionalKey(object, key);
    if (!found) codingFails(Case::missingField, std::string("\"") + key + "\" is missing.");
    return *found;
}

[[noreturn]] void wrongType(const char* key, const char* kind) {
    codingFails(Case::wrongType, std::string("\"") + key + "\" is not " + kind + ".");
}

bool boolean(const Json& value, const char* key) {
    if (!value.is_boolean()) wrongType(key, "a Boolean");
    return value.get<bool>();
}

// Integers are accepted too; beyond 2^53 the conversion to double may round them.
double number(const Json& value, const char* key) {
    if (!value.is_number()) wrongType(key, "a number");
    return value.get<double>();
}

std::int64_t integer(const Json& value, const char* key) {
    // The parser keeps numbers without a minus sign as unsigned, so one above the signed maximum
    // has to be refused here or the cast would change its value.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            wrongType(key, "a 64-bit integer");
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The lower bound is included and the upper is not, because -2^63 fits the type and 2^63
        // does not. So 1e3 gives 1000, while 2.5, NaN and the infinities fall through to the
        // error.
        if (std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            return static_cast<std::int64_t>(number);
    }
    wrongType(key, "a 64-bit integer");
}

std::string text(const Json& value, const char* key) {
    if (!value.is_string()) wrongType(key, "a text");
    return value.get<std::string>();
}

std::vector<std::int64_t> integers(const Json& value, const char* key) {
    if (!value.is_array()) wrongType(key, "a list of integers");
    std::vector<std::int64_t> out;
    out.reserve(value.size());
    // One bad item fails the whole list, and the error names the list's key, not the position.
    for (const auto& item : value) out.push_back(integer(item, key));
    return out;
}

std::string uuid(const Json& value, const char* key) {
    std::string digits = text(value, key);
    bool valid = digits.size() == 36;
    for (std::size_t i = 0; valid && i < digits.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast to unsigned char is needed, since isxdigit is undefined for negative values,
        // which non-ASCII bytes can be.
        valid = dash ? digits[i] == '-' : std::isxdigit(static_cast<unsigned char>(digits[i])) != 0;
    }
    if (!valid) wrongType(key, "a UUID");
    // One letter case means the same id written either way compares equal as a string.
    for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digits;
}

}  // namespace velk::MusicJson
