#include "VelkCore/Features/Music/SavedSounds/SequencerDocuments.hpp"

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Music/MusicJson.hpp"
#include "VelkCore/Model/Records/RecordCoding.hpp"
#include "VelkCore/Storage/Documents/DocumentStore.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {
namespace {

using Json = MusicJson::Json;

std::optional<Json> sequencerDocumentObject(std::string_view bytes) {
    Json json = Json::parse(bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

// A pattern that does not read is no document, not a failure.
template <class Pattern, class Read>
std::optional<Pattern> sequencerPatternOrNothing(const Json& json, Read read) {
    try {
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
        if (!preset->is_string()) return std::nullopt;
        presetID = preset->get<std::string>();
    }
    auto read = sequencerPatternOrNothing<DrumPattern>(*pattern, MusicJson::drumPatternFrom);
    if (!read) return std::nullopt;
    return DrumDocument{std::move(*read), std::move(presetID)};
}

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
    if (!document) {
        auto bare = sequencerPatternOrNothing<Pattern>(*json, patternFrom);
        if (!bare) return std::nullopt;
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
    writePattern(text, parts);
    if (presetID) {
        text += ",\"presetID\":";
        text += Json(*presetID).dump();
    }
    text += '}';
}

template <class WritePattern>
std::string sequencerDocumentText(WritePattern writePattern, const std::optional<std::string>& presetID) {
    std::string text;
    appendSequencerDocumentText(text, writePattern, presetID, {});
    return text;
}

template <class WritePattern>
void sequencerDocumentParts(WritePattern writePattern, const std::optional<std::string>& presetID,
                            const std::function<void(std::string_view)>& write) {
    std::string text;
    const MusicJson::TextParts parts = [&write](std::string& written) {
        write(written);
        written.clear();
    };
    appendSequencerDocumentText(text, writePattern, presetID, parts);
    write(text);
}

}  // namespace

std::optional<DrumDocument> DrumDocument::decodedJSON(std::string_view bytes) {
    const auto json = sequencerDocumentObject(bytes);
    return json ? drumDocumentFrom(*json) : std::nullopt;
}

std::string DrumDocument::encodedJSON() const& { return DrumDocument(*this).encodedJSON(); }

namespace {

// The steps stay shared: only a track of the wrong length gets new ones.
auto drumDocumentWriter(DrumDocument& document) {
    document.pattern = document.pattern.sanitized();
    return [&document](std::string& out, const MusicJson::TextParts& parts) {
        MusicJson::appendDrumPatternText(out, document.pattern, parts);
    };
}

auto melodyDocumentWriter(MelodyDocument& document) {
    document.pattern.sanitize();
    return [&document](std::string& out, const MusicJson::TextParts& parts) {
        MusicJson::appendMelodyPatternText(out, document.pattern, parts);
    };
}

}  // namespace

std::string DrumDocument::encodedJSON() && { return sequencerDocumentText(drumDocumentWriter(*this), presetID); }

void DrumDocument::encodeJSONInParts(const std::function<void(std::string_view)>& write) && {
    sequencerDocumentParts(drumDocumentWriter(*this), presetID, write);
}

std::optional<DrumDocument> DrumDocument::decodedFromLegacyData(std::string_view bytes) {
    return documentOrBarePattern<DrumDocument>(bytes, drumDocumentFrom, MusicJson::drumPatternFrom);
}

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

std::string MelodyDocument::encodedJSON() const& { return MelodyDocument(*this).encodedJSON(); }

std::string MelodyDocument::encodedJSON() && {
    return sequencerDocumentText(melodyDocumentWriter(*this), std::nullopt);
}

void MelodyDocument::encodeJSONInParts(const std::function<void(std::string_view)>& write) && {
    sequencerDocumentParts(melodyDocumentWriter(*this), std::nullopt, write);
}

std::optional<MelodyDocument> MelodyDocument::decodedFromLegacyData(std::string_view bytes) {
    return documentOrBarePattern<MelodyDocument>(bytes, melodyDocumentFrom, MusicJson::melodyPatternFrom);
}

static_assert(SavedDocument<DrumDocument>);
static_assert(SavedDocument<MelodyDocument>);

}  // namespace velk
