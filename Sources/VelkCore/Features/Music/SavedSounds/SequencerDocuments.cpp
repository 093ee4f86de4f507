/*
 * Converts the drum and melody documents to compact JSON text and back. Reading goes from bytes to
 * a JSON object and on to a document, and input that does not read comes back as an empty
 * optional; the legacy path sanitizes what it finds, while the plain one returns it as read.
 * Writing works from a sanitized pattern, and one shared routine builds the text for both the
 * whole and the in-parts form, which keeps their bytes the same.
 */
#include "VelkCore/Features/Music/SavedSounds/SequencerDocuments.hpp"

#include <nlohmann/json.hpp>

#include <utility>

#include "VelkCore/Features/Music/MusicJson.hpp"
#include "VelkCore/Model/Records/RecordCoding.hpp"
#include "VelkCore/Storage/Documents/DocumentStore.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {
namespace {

using Json = MusicJson::Json;

// Parsing runs with exceptions off, so malformed text yields a discarded value instead of a throw.
// Valid JSON that is not an object, such as `[1]`, is refused too, so callers can look up keys at
// once.
std::optional<Json> sequencerDocumentObject(std::string_view bytes) {
    Json json = Json::parse(bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

// A pattern that does not read is no document, not a failure.
template <class Pattern, class Read>
std::optional<Pattern> sequencerPatternOrNothing(const Json& json, Read read) {
    try {
        // Only a RecordCodingError counts as "does not read"; any other exception passes through
        // to the caller.
        return read(json);
    } catch (const RecordCodingError&) {
        return std::nullopt;
    }
}

std::optional<DrumDocument> drumDocumentFrom(const Json& json) {
    const auto pattern = json.find("pattern");
    if (pattern == json.end()) return std::nullopt;
    std::optional<std::string> presetID;
    if (const auto preset = json.find("presetID"); preset != json.end()) {
        // A missing groove is fine, but one that is present and not a text, null included, rejects
        // the whole document.
        if (!preset->is_string()) return std::nullopt;
        presetID = preset->get<std::string>();
    }
    auto read = sequencerPatternOrNothing<DrumPattern>(*pattern, MusicJson::drumPatternFrom);
    if (!read) return std::nullopt;
    return DrumDocument{std::move(*read), std::move(presetID)};
}

// Only "pattern" is looked at; other keys in the object are ignored.
std::optional<MelodyDocument> melodyDocumentFrom(const Json& json) {
    const auto pattern = json.find("pattern");
    if (pattern == json.end()) return std::nullopt;
    auto read = sequencerPatternOrNothing<MelodyPattern>(*pattern, MusicJson::melodyPatternFrom);
    if (!read) return std::nullopt;
    return MelodyDocument{std::move(*read)};
}

// A document object, else a bare pattern (the oldest form); sanitized either way.
template <class Document, class Pattern>
std::optional<Document> documentOrBarePattern(std::string_view bytes,
                                              std::optional<Document> (*documentFrom)(const Json&),
                                              Pattern (*patternFrom)(const Json&)) {
    const auto json = sequencerDocumentObject(bytes);
    if (!json) return std::nullopt;
    auto document = documentFrom(*json);
    // Also reached when "pattern" exists but does not read; the whole object is then tried as a
    // pattern itself.
    if (!document) {
        auto bare = sequencerPatternOrNothing<Pattern>(*json, patternFrom);
        if (!bare) return std::nullopt;
        // Starts from a default document, so a bare drum pattern ends up with no groove selected.
        document.emplace();
        document->pattern = std::move(*bare);
    }
    return document->sanitized();
}

// Compact: {"pattern":…,"presetID":…}; the pattern's text is written in
// place, and with `parts` handed on as it grows.
template <class WritePattern>
void appendSequencerDocumentText(std::string& text, WritePattern writePattern,
                                 const std::optional<std::string>& presetID, const MusicJson::TextParts& parts) {
    text += "{\"pattern\":";
    // With `parts` set, `text` may come back emptied, so the code after this may only append and
    // never look back at what was written.
    writePattern(text, parts);
    // Without a groove the key is left out rather than written as null, which drumDocumentFrom
    // would refuse.
    if (presetID) {
        text += ",\"presetID\":";
        // dump() adds the quotes and escapes, so an id `a"b` is written as `"a\"b"`; it throws
        // when the id is not valid UTF-8.
        text += Json(*presetID).dump();
    }
    text += '}';
}

template <class WritePattern>
std::string sequencerDocumentText(WritePattern writePattern, const std::optional<std::string>& presetID) {
    std::string text;
    // Nothing is handed on here, so `text` collects the full document.
    appendSequencerDocumentText(text, writePattern, presetID, {});
    return text;
}

template <class WritePattern>
void sequencerDocumentParts(WritePattern writePattern, const std::optional<std::string>& presetID,
                            const std::function<void(std::string_view)>& write) {
    std::string text;
    // The buffer is emptied after every hand-over and then reused, so the view given to `write`
    // holds only during that call.
    const MusicJson::TextParts parts = [&write](std::string& written) {
        write(written);
        written.clear();
    };
    appendSequencerDocumentText(text, writePattern, presetID, parts);
    // The rest, at least the closing brace, has not been handed on yet; without this call the
    // output would be cut short.
    write(text);
}

}  // namespace

// The strict reader: a bare pattern is refused and values are not sanitized.
std::optional<DrumDocument> DrumDocument::decodedJSON(std::string_view bytes) {
    const auto json = sequencerDocumentObject(bytes);
    return json ? drumDocumentFrom(*json) : std::nullopt;
}

namespace {

// The returned writer keeps a reference, so the pattern must outlive it; the callers hold theirs
// in a local until the text is done.
auto drumPatternWriter(const DrumPattern& clean) {
    return [&clean](std::string& out, const MusicJson::TextParts& parts) {
        MusicJson::appendDrumPatternText(out, clean, parts);
    };
}

// Writes an already sanitized melody.
auto melodyPatternWriter(const MelodyPattern& clean) {
    return [&clean](std::string& out, const MusicJson::TextParts& parts) {
        MusicJson::appendMelodyPatternText(out, clean, parts);
    };
}

}  // namespace

// The steps stay shared: only a track of the wrong length gets new ones.
std::string DrumDocument::encodedJSON() const& {
    const DrumPattern clean = pattern.sanitized();
    return sequencerDocumentText(drumPatternWriter(clean), presetID);
}

// Goes through the const overload, so the pattern of an owned document is left as it was.
std::string DrumDocument::encodedJSON() && { return std::as_const(*this).encodedJSON(); }

void DrumDocument::encodeJSONInParts(const std::function<void(std::string_view)>& write) const& {
    const DrumPattern clean = pattern.sanitized();
    sequencerDocumentParts(drumPatternWriter(clean), presetID, write);
}

void DrumDocument::encodeJSONInParts(const std::function<void(std::string_view)>& write) && {
    std::as_const(*this).encodeJSONInParts(write);
}

std::optional<DrumDocument> DrumDocument::decodedFromLegacyData(std::string_view bytes) {
    return documentOrBarePattern<DrumDocument>(bytes, drumDocumentFrom, MusicJson::drumPatternFrom);
}

// Two separate settings make up one document. A groove id found inside the data is replaced by
// what "drum.preset" gives, since that setting is the one that counts here.
std::optional<DrumDocument> DrumDocument::decodedFromPreferences(const Preferences& defaults) {
    const auto bytes = DocumentFiles::legacyBytes(defaults, "drum.pattern");
    if (!bytes) return std::nullopt;
    auto document = decodedFromLegacyData(*bytes);
    if (!document) return std::nullopt;
    document->presetID = defaults.string("drum.preset");
    return document;
}

std::optional<MelodyDocument> MelodyDocument::decodedJSON(std::string_view bytes) {
    const auto json = sequencerDocumentObject(bytes);
    return json ? melodyDocumentFrom(*json) : std::nullopt;
}

// A long melody's copy costs more than its text: a clean one is written
// where it is.
std::string MelodyDocument::encodedJSON() const& {
    // The copy is a temporary, so this call picks the && overload, which sanitizes the copy in
    // place; it does not come back here.
    if (!pattern.isSanitized()) return MelodyDocument(*this).encodedJSON();
    return sequencerDocumentText(melodyPatternWriter(pattern), std::nullopt);
}

std::string MelodyDocument::encodedJSON() && {
    // Changes this document. The writer expects a sanitized pattern, so this has to come before
    // the text is built.
    pattern.sanitize();
    return sequencerDocumentText(melodyPatternWriter(pattern), std::nullopt);
}

void MelodyDocument::encodeJSONInParts(const std::function<void(std::string_view)>& write) const& {
    if (!pattern.isSanitized()) {
        // As in encodedJSON(), the temporary leads to the && overload, and the shared document
        // stays unchanged.
        MelodyDocument(*this).encodeJSONInParts(write);
        return;
    }
    sequencerDocumentParts(melodyPatternWriter(pattern), std::nullopt, write);
}

void MelodyDocument::encodeJSONInParts(const std::function<void(std::string_view)>& write) && {
    // Runs before the first part goes out, because parts already handed to `write` cannot be taken
    // back.
    pattern.sanitize();
    sequencerDocumentParts(melodyPatternWriter(pattern), std::nullopt, write);
}

std::optional<MelodyDocument> MelodyDocument::decodedFromLegacyData(std::string_view bytes) {
    return documentOrBarePattern<MelodyDocument>(bytes, melodyDocumentFrom, MusicJson::melodyPatternFrom);
}

// Checked at compile time: a change that stops either document from meeting SavedDocument fails
// here.
static_assert(SavedDocument<DrumDocument>);
static_assert(SavedDocument<MelodyDocument>);

}  // namespace velk
