#pragma once

#include <cstdint>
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

// DrumPattern::toJson's text appended to `out`, for a document that holds it
// without copying a long pattern's text once more.
void appendDrumPatternText(std::string& out, const DrumPattern& pattern);
// MelodyPattern::toJson's text appended to `out`.
void appendMelodyPatternText(std::string& out, const MelodyPattern& pattern);
// A drum pattern object already parsed, as DrumPattern::fromJson reads one.
DrumPattern drumPatternFrom(const Json& object);
MelodyPattern melodyPatternFrom(const Json& object);

}  // namespace MusicJson

}  // namespace velk
