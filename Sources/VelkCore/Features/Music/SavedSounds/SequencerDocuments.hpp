#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"

namespace velk {

class Preferences;

// The drum machine's saved document: the pattern and the selected groove, in
// "drums.json". Older versions kept it in the settings under "drum.pattern"
// (the data) and "drum.preset" (the groove's id as a text).
struct DrumDocument {
    static constexpr std::string_view fileName = "drums.json";

    DrumPattern pattern;
    std::optional<std::string> presetID;

    const DrumPattern& patternValue() const { return pattern; }
    void setPattern(DrumPattern value) { pattern = std::move(value); }
    const std::optional<std::string>& presetIDValue() const { return presetID; }
    void setPresetID(std::optional<std::string> value) { presetID = std::move(value); }

    static std::vector<std::string> legacyKeys() { return {"drum.pattern", "drum.preset"}; }
    DrumDocument sanitized() const { return DrumDocument{pattern.sanitized(), presetID}; }
    // A document object: "pattern" required, "presetID" a text when present.
    static std::optional<DrumDocument> decodedJSON(std::string_view bytes);
    // The sanitized document, so a value an edit left out of range (a volume
    // that is not a number) never makes the file unwritable or unreadable.
    // An owned document is sanitized in place rather than copied.
    std::string encodedJSON() const&;
    std::string encodedJSON() &&;
    // The same bytes handed to `write` in parts as they are made, so a long
    // pattern's text is never held whole; throws as encodedJSON() does. A
    // document shared with others is encoded where it is: its tracks' steps
    // are shared, so the sanitized pattern copies no steps.
    void encodeJSONInParts(const std::function<void(std::string_view)>& write) const&;
    void encodeJSONInParts(const std::function<void(std::string_view)>& write) &&;
    // A document, else a bare pattern (the oldest form) without a groove;
    // sanitized either way.
    static std::optional<DrumDocument> decodedFromLegacyData(std::string_view bytes);
    // The data under "drum.pattern", its groove the text under "drum.preset".
    static std::optional<DrumDocument> decodedFromPreferences(const Preferences& defaults);

    bool operator==(const DrumDocument&) const = default;
};

// The melody sequencer's saved document, in "melody.json"; older versions kept
// it in the settings under "melody.pattern".
struct MelodyDocument {
    static constexpr std::string_view fileName = "melody.json";

    MelodyPattern pattern;

    const MelodyPattern& patternValue() const { return pattern; }
    void setPattern(MelodyPattern value) { pattern = std::move(value); }

    static std::vector<std::string> legacyKeys() { return {"melody.pattern"}; }
    MelodyDocument sanitized() const { return MelodyDocument{pattern.sanitized()}; }
    static std::optional<MelodyDocument> decodedJSON(std::string_view bytes);
    // The sanitized document: a note length that is not a number is saved as
    // running to the end of the pattern. An owned document is sanitized in
    // place: a long melody's copy costs more than its text.
    std::string encodedJSON() const&;
    std::string encodedJSON() &&;
    // A shared document is copied only when sanitizing changes something.
    void encodeJSONInParts(const std::function<void(std::string_view)>& write) const&;
    void encodeJSONInParts(const std::function<void(std::string_view)>& write) &&;
    // A document, else a bare pattern; sanitized either way.
    static std::optional<MelodyDocument> decodedFromLegacyData(std::string_view bytes);

    bool operator==(const MelodyDocument&) const = default;
};

}  // namespace velk
