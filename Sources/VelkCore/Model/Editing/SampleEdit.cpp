/*
 * Brings sound edits and trims into range, describes them in words and converts them to and from
 * JSON. Reading JSON checks presence and type only. Limits are applied by SampleEdit::clamped(),
 * which the SampleTrim constructor runs on its edit, so a trim starts out with a limited edit
 * while a bare edit keeps its values as read. Fitting the trim's times needs the file's duration
 * and is therefore a separate step, SampleTrim::clamped(). Coding failures of both types leave
 * through fail() as RecordCodingError.
 */
#include "VelkCore/Model/Editing/SampleEdit.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "VelkCore/Model/Records/RecordCoding.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk {
namespace {

using Json = nlohmann::ordered_json;

double clampTo(double value, const ClosedRange& range) {
    return std::clamp(value, range.lowerBound, range.upperBound);
}

// Not finite → 0, limited to the range, then small magnitudes snap to 0.
double clampAmount(double value, const ClosedRange& range, double snapBelow) {
    // Checked first because std::clamp would return NaN unchanged and turn infinity into a bound.
    // With the gain range, 30 becomes 12 and 0.04 becomes 0, but infinity becomes 0, not 12.
    if (!std::isfinite(value)) return 0;
    const double limited = clampTo(value, range);
    return std::fabs(limited) < snapBelow ? 0 : limited;
}

// An absent filter is off, so a value that is not finite switches the filter off instead of moving
// it to a bound; 5 Hz becomes 20 Hz.
std::optional<double> clampFilter(const std::optional<double>& hz) {
    if (!hz || !std::isfinite(*hz)) return std::nullopt;
    return clampTo(*hz, SampleEdit::filterRange);
}

[[noreturn]] void fail(RecordCodingError::Case which, const std::string& sentence) {
    throw RecordCodingError(which, sentence);
}

// The JSON library writes NaN and infinity as null, which would read back as a missing field, so
// such values are refused before they are stored.
Json finiteNumber(double value, const char* key) {
    if (!std::isfinite(value))
        fail(RecordCodingError::Case::notFinite, std::string("The value of \"") + key + "\" is not a finite number.");
    return value;
}

Json parseObject(std::string_view text, const char* what) {
    // With exceptions turned off, a syntax error gives a discarded value, so malformed text and a
    // non-object root end in the same error.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        fail(RecordCodingError::Case::invalidJSON, std::string("The ") + what + " is not a JSON object.");
    return json;
}

// Absent or null reads as nothing; anything else must be a number.
std::optional<double> optionalNumber(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_number()) fail(RecordCodingError::Case::wrongType, std::string("\"") + key + "\" is not a number.");
    return found->get<double>();
}

double requiredNumber(const Json& object, const char* key) {
    const auto value = optionalNumber(object, key);
    if (!value) fail(RecordCodingError::Case::missingField, std::string("\"") + key + "\" is missing.");
    return *value;
}

// The ordered JSON type keeps insertion order, so these assignments fix the key order of the
// output. Absent filters get no key, which optionalNumber() reads back as none.
Json editObject(const SampleEdit& edit) {
    Json json = Json::object();
    json["reverse"] = edit.reverse;
    json["gainDB"] = finiteNumber(edit.gainDB, "gainDB");
    json["speedSemitones"] = finiteNumber(edit.speedSemitones, "speedSemitones");
    if (edit.lowPassHz) json["lowPassHz"] = finiteNumber(*edit.lowPassHz, "lowPassHz");
    if (edit.highPassHz) json["highPassHz"] = finiteNumber(*edit.highPassHz, "highPassHz");
    json["noiseReduction"] = finiteNumber(edit.noiseReduction, "noiseReduction");
    return json;
}

// Serves both a bare edit and the one nested in a trim, hence its own object check. Unknown keys
// are ignored.
SampleEdit editFrom(const Json& json) {
    if (!json.is_object()) fail(RecordCodingError::Case::wrongType, "The sound edit is not a JSON object.");
    const auto reverse = json.find("reverse");
    if (reverse == json.end() || reverse->is_null())
        fail(RecordCodingError::Case::missingField, "\"reverse\" is missing.");
    if (!reverse->is_boolean()) fail(RecordCodingError::Case::wrongType, "\"reverse\" is not a Boolean.");
    SampleEdit edit;
    edit.reverse = reverse->get<bool>();
    edit.gainDB = requiredNumber(json, "gainDB");
    edit.speedSemitones = requiredNumber(json, "speedSemitones");
    edit.lowPassHz = optionalNumber(json, "lowPassHz");
    edit.highPassHz = optionalNumber(json, "highPassHz");
    edit.noiseReduction = requiredNumber(json, "noiseReduction");
    return edit;
}

}  // namespace

// MARK: SampleEdit

SampleEdit SampleEdit::clamped() const {
    SampleEdit result = *this;
    result.gainDB = clampAmount(gainDB, gainRange, 0.05);
    result.speedSemitones = clampAmount(speedSemitones, speedRange, 0.05);
    result.lowPassHz = clampFilter(lowPassHz);
    result.highPassHz = clampFilter(highPassHz);
    result.noiseReduction = clampAmount(noiseReduction, noiseReductionRange, 0.005);
    return result;
}

// Compares with exact zero, so a gain of 0.03 dB counts as an edit until clamped() has snapped it
// to 0.
bool SampleEdit::isNeutral() const {
    return !reverse && gainDB == 0 && speedSemitones == 0 && !lowPassHz && !highPassHz && noiseReduction == 0;
}

SampleEdit SampleEdit::withoutNoiseReduction() const {
    SampleEdit copy = *this;
    copy.noiseReduction = 0;
    return copy;
}

SampleEdit::RenderValues SampleEdit::renderValues() const {
    // Filled by position, so the order must match the fields of RenderValues; several neighbours
    // share a type and a swap would still compile. Values are copied without limiting them.
    return RenderValues{reverse, gainDB, speedSemitones, lowPassHz, highPassHz, noiseReduction};
}

// 12 semitones give 2, -12 give 0.5, and the range's lower end of -24 gives 0.25.
double SampleEdit::RenderValues::speedRatio() const { return std::pow(2.0, speedSemitones / 12.0); }

// Tests only that the numbers are finite, not that they lie within their ranges.
bool SampleEdit::RenderValues::isValid() const {
    return std::isfinite(gainDB) && std::isfinite(speedSemitones) && std::isfinite(noiseReduction) &&
           (!lowPassHz || std::isfinite(*lowPassHz)) && (!highPassHz || std::isfinite(*highPassHz));
}

std::string SampleEdit::summary() const {
    std::vector<std::string> parts;
    if (reverse) parts.emplace_back("reversed");
    if (speedSemitones != 0) parts.push_back(NumberText::signedFixed(speedSemitones, 1) + " st");
    if (gainDB != 0) parts.push_back(NumberText::signedFixed(gainDB, 1) + " dB");
    if (highPassHz) parts.push_back("high-pass " + hertz(*highPassHz));
    if (lowPassHz) parts.push_back("low-pass " + hertz(*lowPassHz));
    if (noiseReduction > 0) parts.push_back("noise reduced " + NumberText::fixed(noiseReduction * 100, 0) + "%");
    return localizedList(parts);
}

std::string SampleEdit::hertz(double value) {
    if (value < 1000) return NumberText::fixed(value, 0) + " Hz";
    // 2000 gives "2.0 kHz", shortened to "2 kHz"; 2500 stays "2.5 kHz". The loop ends because the
    // replacement no longer contains the searched text.
    std::string text = NumberText::fixed(value / 1000, 1) + " kHz";
    constexpr std::string_view whole = ".0 kHz";
    for (std::size_t at = text.find(whole); at != std::string::npos; at = text.find(whole, at))
        text.replace(at, whole.size(), " kHz");
    return text;
}

std::string SampleEdit::toJson() const { return editObject(*this).dump(); }

SampleEdit SampleEdit::fromJson(std::string_view json) { return editFrom(parseObject(json, "sound edit")); }

// MARK: SampleTrim

SampleTrim::SampleTrim(double start, double end, double fadeOut, const SampleEdit& edit)
    : start(start), end(end), fadeOut(fadeOut), edit(edit.clamped()) {}

// The stored fade stays as given, so a trim with fadeOut 0 is rendered with 0.003 s yet can still
// count as covering the whole file.
double SampleTrim::effectiveFadeOut() const { return std::max(fadeOut, declick); }

std::optional<SampleTrim> SampleTrim::clamped(double toDuration) const {
    // A duration that is not a number would let every comparison below pass.
    if (!(toDuration > 0)) return std::nullopt;
    const auto fit = [toDuration](double t) {
        // Written as a negation so that NaN lands on 0 together with negative times.
        if (!(t >= 0)) return 0.0;
        return std::min(t, toDuration);
    };
    const double fittedStart = fit(start);
    const double fittedEnd = fit(end);
    const double fittedLength = fittedEnd - fittedStart;
    // Also rejects an end before the start, whose length is negative. For a 3 s file, -1 to 5
    // becomes 0 to 3 and passes, while 4 to 5 becomes 3 to 3 and yields nothing.
    if (fittedLength < minimumLength) return std::nullopt;
    // The fade can't outlast the fitted sound; a negative or NaN fade becomes 0.
    const double fittedFade = fadeOut >= 0 ? std::min(fadeOut, fittedLength) : 0.0;
    return SampleTrim(fittedStart, fittedEnd, fittedFade, edit);
}

// Allows half a millisecond at either end for rounding. The edit is not considered, so a reversed
// sound can still cover the whole file.
bool SampleTrim::coversWholeFile(double duration) const {
    return start <= 0.0005 && end >= duration - 0.0005 && fadeOut == 0;
}

std::string SampleTrim::toJson() const {
    Json json = Json::object();
    json["start"] = finiteNumber(start, "start");
    json["end"] = finiteNumber(end, "end");
    json["fadeOut"] = finiteNumber(fadeOut, "fadeOut");
    json["edit"] = editObject(edit);
    return json.dump();
}

SampleTrim SampleTrim::fromJson(std::string_view text) {
    const Json json = parseObject(text, "trim");
    const double start = requiredNumber(json, "start");
    const double end = requiredNumber(json, "end");
    const double fadeOut = optionalNumber(json, "fadeOut").value_or(0);
    const auto edit = json.find("edit");
    // The constructor's default supplies the neutral edit. Times are taken as read, even an end
    // before the start, until clamped() fits them to a duration.
    if (edit == json.end() || edit->is_null()) return SampleTrim(start, end, fadeOut);
    return SampleTrim(start, end, fadeOut, editFrom(*edit));
}

}  // namespace velk
