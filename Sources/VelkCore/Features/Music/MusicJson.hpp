#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace velk {

struct DrumPattern;
struct MelodyPattern;

// The shared rules of the drum and melody records' JSON values; every failure
// is a RecordCodingError naming the key.
namespace MusicJson {

using Json = nlohmann::ordered_json;

[[noreturn]] void wrongType(const char* key, const char* kind);
// A number JSON can hold; the float as its shortest text (0.9, not
// 0.8999999761581421), so that it reads back as the same float.
Json finiteNumber(double value, const char* key);
Json finiteFloat(float value, const char* key);
// The same texts dump() gives those values, appended to `out`; the number
// checks throw as above.
void appendFiniteNumber(std::string& out, double value, const char* key);
void appendFiniteFloat(std::string& out, float value, const char* key);
void appendText(std::string& out, const std::string& text);
// The text as a JSON object; `what` names it in the sentence.
Json parsedObject(std::string_view text, const char* what);
const Json* optionalKey(const Json& object, const char* key);
const Json& requiredKey(const Json& object, const char* key);
bool boolean(const Json& value, const char* key);
double number(const Json& value, const char* key);
// Whole numbers only; 3.0 counts as 3.
std::int64_t integer(const Json& value, const char* key);
std::string text(const Json& value, const char* key);
std::vector<std::int64_t> integers(const Json& value, const char* key);
// 8-4-4-4-12 hexadecimal digits in either case, kept upper case.
std::string uuid(const Json& value, const char* key);

// Takes the text written so far (and empties it), so a long pattern's text
// can go to its file in parts instead of being held whole.
using TextParts = std::function<void(std::string& written)>;
// About how much text gathers before `parts` is called.
constexpr std::size_t textPartSize = std::size_t{1} << 20;

// DrumPattern::toJson's text appended to `out`, for a document that holds it
// without copying a long pattern's text once more; with `parts`, handed to it
// as it grows.
void appendDrumPatternText(std::string& out, const DrumPattern& pattern, const TextParts& parts = {});
// MelodyPattern::toJson's text appended to `out`, the same way.
void appendMelodyPatternText(std::string& out, const MelodyPattern& pattern, const TextParts& parts = {});
// A drum pattern object already parsed, as DrumPattern::fromJson reads one.
DrumPattern drumPatternFrom(const Json& object);
MelodyPattern melodyPatternFrom(const Json& object);

}  // namespace MusicJson

}  // namespace velk
