/*
 * Turns a custom profile's JSON into a DeviceProfile and back. Reading parses the text without
 * exceptions, then walks it through StrictObject, which checks the kind of each value it is asked
 * for and carries the path along, so an error can name the exact field. The first fault ends the
 * read with a DeviceProfileError. Writing builds the same tree in reverse, leaving out optional
 * values that are absent. The key names and fallbacks of the read functions and the keys of the
 * write functions have to change together, or a saved profile would load differently.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfileError.hpp"
#include "VelkCore/Support/Text/JsonWhole.hpp"

namespace velk {
namespace {

using Json = nlohmann::json;

// The path appears only in the two field errors; invalid JSON concerns the whole text and has no
// place to name.
std::string profileErrorSentence(DeviceProfileError::Case which, const std::string& path) {
    switch (which) {
        case DeviceProfileError::Case::missingField: return "The field \u201C" + path + "\u201D is missing.";
        case DeviceProfileError::Case::wrongType:
            return "The field \u201C" + path + "\u201D has the wrong kind of value.";
        case DeviceProfileError::Case::invalidJSON: break;
    }
    return "The file is not valid JSON.";
}

// Reads one JSON object strictly, remembering where it is: nlohmann's own
// conversions truncate fractions and wrap numbers out of range.
class StrictObject {
public:
    StrictObject(const Json& object, std::string path) : object_(object), path_(std::move(path)) {}

    // The value under `key`; nothing when the key is missing or null.
    const Json* find(std::string_view key) const {
        // Null counts as absent for optional fields, so "cues": null reads the same as no cues at
        // all.
        const auto found = object_.find(key);
        if (found == object_.end() || found->is_null()) return nullptr;
        return &*found;
    }
    const Json& required(std::string_view key) const {
        // Unlike find(), this tells a missing key from a null one: the first throws missingField,
        // the second wrongType.
        const auto found = object_.find(key);
        if (found == object_.end()) throw DeviceProfileError(DeviceProfileError::Case::missingField, at(key));
        if (found->is_null()) throw wrong(key);
        return *found;
    }
    DeviceProfileError wrong(std::string_view key) const {
        return DeviceProfileError(DeviceProfileError::Case::wrongType, at(key));
    }
    // The sum makes a temporary string and += appends to that, so path_ stays as it is. At "banks"
    // the key "slotsPerBank" gives "banks.slotsPerBank"; at the top level the key stands alone.
    std::string at(std::string_view key) const { return path_.empty() ? std::string(key) : path_ + "." += key; }

    std::string text(std::string_view key) const { return textOf(required(key), key); }
    std::optional<std::string> optionalText(std::string_view key) const {
        const Json* value = find(key);
        return value ? std::optional(textOf(*value, key)) : std::nullopt;
    }
    std::string text(std::string_view key, std::string fallback) const {
        // The fallback covers only a missing or null value. A value of the wrong kind still
        // throws, as in the other readers with a fallback.
        return optionalText(key).value_or(std::move(fallback));
    }

    bool flag(std::string_view key, bool fallback) const {
        const Json* value = find(key);
        if (!value) return fallback;
        // Numbers and texts are not taken as flags, so 1 or "true" throws.
        if (!value->is_boolean()) throw wrong(key);
        return value->get<bool>();
    }

    std::int64_t whole(std::string_view key) const { return wholeOf(required(key), key); }
    std::optional<std::int64_t> optionalWhole(std::string_view key) const {
        const Json* value = find(key);
        return value ? std::optional(wholeOf(*value, key)) : std::nullopt;
    }
    std::int64_t whole(std::string_view key, std::int64_t fallback) const {
        // Zero is a value like any other here, so a written 0 is kept and does not give way to the
        // fallback.
        return optionalWhole(key).value_or(fallback);
    }

    double number(std::string_view key) const { return numberOf(required(key), key); }
    std::optional<double> optionalNumber(std::string_view key) const {
        const Json* value = find(key);
        return value ? std::optional(numberOf(*value, key)) : std::nullopt;
    }

    std::vector<std::string> texts(std::string_view key) const { return textsOf(required(key), key); }
    std::vector<std::string> texts(std::string_view key, std::vector<std::string> fallback) const {
        const Json* value = find(key);
        return value ? textsOf(*value, key) : std::move(fallback);
    }

    const Json& array(std::string_view key) const {
        const Json& value = required(key);
        if (!value.is_array()) throw wrong(key);
        return value;
    }
    std::optional<StrictObject> optionalObject(std::string_view key) const {
        const Json* value = find(key);
        if (!value) return std::nullopt;
        // The constructor does not check the kind of its value, so this has to happen before a
        // StrictObject is made of it.
        if (!value->is_object()) throw wrong(key);
        return StrictObject(*value, at(key));
    }
    StrictObject object(std::string_view key) const {
        const Json& value = required(key);
        if (!value.is_object()) throw wrong(key);
        return StrictObject(value, at(key));
    }

    template <class Enum>
    std::optional<Enum> optionalCase(std::string_view key, std::optional<Enum> (*from)(std::string_view)) const {
        // The parser passed in returns nothing for a text it does not know, and that becomes
        // wrongType. A misspelt "slotKind" is therefore an error and does not quietly become the
        // default.
        const Json* value = find(key);
        if (!value) return std::nullopt;
        const auto found = from(textOf(*value, key));
        if (!found) throw wrong(key);
        return found;
    }
    template <class Enum>
    Enum requiredCase(std::string_view key, std::optional<Enum> (*from)(std::string_view)) const {
        // Called only for its exception. Once it returns, the value is neither missing nor null,
        // so optionalCase() either throws or holds a value and the dereference below is sound.
        required(key);
        return *optionalCase(key, from);
    }

    // A JSON integer in int64 range, or an integral float in range (16.0).
    static std::int64_t wholeAt(const Json& value, const std::string& where) {
        // Takes the finished path and not a key, because array elements such as the two channel
        // bounds have no key of their own. A fraction such as 2.5 throws.
        if (const auto whole = strictJsonWhole(value)) return *whole;
        throw DeviceProfileError(DeviceProfileError::Case::wrongType, where);
    }

    // The element's path inside the array under `key`: "markers[2]".
    std::string element(std::string_view key, std::size_t index) const {
        // The index counts from 0, so "[2]" is the third element.
        return at(key) + "[" + std::to_string(index) + "]";
    }

private:
    std::string textOf(const Json& value, std::string_view key) const {
        if (!value.is_string()) throw wrong(key);
        return value.get<std::string>();
    }

    std::vector<std::string> textsOf(const Json& value, std::string_view key) const {
        if (!value.is_array()) throw wrong(key);
        std::vector<std::string> items;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // The error names the element and not the list: a number as the third marker is
            // reported as "recognition.markers[2]".
            if (!value[i].is_string())
                throw DeviceProfileError(DeviceProfileError::Case::wrongType, element(key, i));
            items.push_back(value[i].get<std::string>());
        }
        return items;
    }

    std::int64_t wholeOf(const Json& value, std::string_view key) const { return wholeAt(value, at(key)); }

    double numberOf(const Json& value, std::string_view key) const {
        // Whole numbers pass too, so both 44100 and 44100.0 are read as the same rate.
        if (!value.is_number()) throw wrong(key);
        return value.get<double>();
    }

    // Borrowed, not copied: the parsed document must outlive each StrictObject made from it.
    // fromJson() keeps it in a local until reading is done.
    const Json& object_;
    std::string path_;
};

SampleParameter readParameter(const StrictObject& in) {
    // All fields but channels are required. They are read in this order, so with several faults
    // the first in the order is the one reported.
    SampleParameter p;
    p.id = in.text("id");
    p.kind = in.requiredCase("kind", &sampleParameterKindFrom);
    p.group = in.requiredCase("group", &sampleParameterGroupFrom);
    p.minimum = in.whole("minimum");
    p.maximum = in.whole("maximum");
    p.defaultValue = in.whole("defaultValue");
    p.displayDivisor = in.whole("displayDivisor");
    p.choices = in.texts("choices");
    if (const Json* channels = in.find("channels")) {
        // The form is [lower, upper]. Three entries are an error on "channels" itself, while [1,
        // "x"] is one on "channels[1]". Left out or null, the parameter has no channel range.
        if (!channels->is_array() || channels->size() != 2) throw in.wrong("channels");
        const SampleParameter::ChannelRange range{StrictObject::wholeAt((*channels)[0], in.element("channels", 0)),
                                                  StrictObject::wholeAt((*channels)[1], in.element("channels", 1))};
        // A closed range cannot run backwards.
        if (range.lower > range.upper) throw in.wrong("channels");
        // Equal bounds pass, so [3, 3] is a single channel, while [4, 3] was refused above.
        p.channels = range;
    }
    return p;
}

SampleParameterSpec readSpec(const StrictObject& in) {
    SampleParameterSpec spec;
    spec.format = in.requiredCase("format", &sampleParameterFormatFrom);
    const Json& parameters = in.array("parameters");
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // Built once for both uses: the error below and the nested object, whose own errors then
        // read "sampleParameters.parameters[0].id".
        const std::string path = in.element("parameters", i);
        if (!parameters[i].is_object()) throw DeviceProfileError(DeviceProfileError::Case::wrongType, path);
        spec.parameters.push_back(readParameter(StrictObject(parameters[i], path)));
    }
    return spec;
}

DeviceProfile::Recognition readRecognition(const StrictObject& in) {
    DeviceProfile::Recognition r;
    // Markers and root must be written even when there is nothing to say, as [] and "".
    r.markers = in.texts("markers");
    r.root = in.text("root");
    r.fileSystems = in.texts("fileSystems", {});
    r.structure = in.optionalCase("structure", &deviceStructureFrom);
    r.writesWhileRunning = in.flag("writesWhileRunning", false);
    r.setUpFileText = in.optionalText("setUpFileText");
    return r;
}

DeviceProfile::Audio readAudio(const StrictObject& in) {
    DeviceProfile::Audio a;
    a.bitDepth = in.whole("bitDepth");
    a.sampleRate = in.number("sampleRate");
    a.mono = in.flag("mono", false);
    a.stereo = in.flag("stereo", false);
    // No fallback: without this field the length stays unlimited.
    a.maxSeconds = in.optionalNumber("maxSeconds");
    a.convert = in.flag("convert", true);
    return a;
}

DeviceProfile::Names readNames(const StrictObject& in) {
    // The "names" object must exist, but {} is enough to get all three defaults. They repeat those
    // of the Names struct, so a change belongs in both places.
    DeviceProfile::Names n;
    n.fileStemMaxLength = in.whole("fileStemMaxLength", 24);
    n.extraCharacters = in.text("extraCharacters", " -_");
    n.leadingCharactersToStrip = in.text("leadingCharactersToStrip", "");
    return n;
}

DeviceProfile::Cues readCues(const StrictObject& in) {
    DeviceProfile::Cues c;
    c.maxPerFile = in.whole("maxPerFile");
    c.silenceSeconds = in.optionalNumber("silenceSeconds").value_or(0.1);
    return c;
}

DeviceProfile::Banks readBanks(const StrictObject& in) {
    using Banks = DeviceProfile::Banks;
    Banks b;
    b.slotKind = in.optionalCase("slotKind", &deviceSlotKindFrom).value_or(Banks::SlotKind::folder);
    b.slotsPerBank = in.whole("slotsPerBank");
    b.maxBanksPerSet = in.whole("maxBanksPerSet");
    b.maxSets = in.whole("maxSets", 0);
    // This fallback, "Set " and "info.txt" differ from the struct, where the three are empty. A
    // file that wants banks without names has to write "infoFile": "" because leaving the key out
    // turns names on.
    b.bankFolderPrefix = in.text("bankFolderPrefix", "Bank ");
    b.setFolderPrefix = in.text("setFolderPrefix", "Set ");
    b.infoFile = in.text("infoFile", "info.txt");
    b.bankNameLength = in.whole("bankNameLength", 8);
    b.setNameLength = in.whole("setNameLength", 8);
    b.legacySlotFilePrefix = in.optionalText("legacySlotFilePrefix");
    b.slotFilePrefix = in.text("slotFilePrefix", "");
    b.bankNaming = in.optionalCase("bankNaming", &deviceBankNamingFrom).value_or(Banks::BankNaming::numbered);
    b.firstBankNumber = in.whole("firstBankNumber", 1);
    b.bankNumberDigits = in.whole("bankNumberDigits", 0);
    // Missing or null means no limit on the total.
    b.maxTotalFiles = in.optionalWhole("maxTotalFiles");
    b.fileTypes = in.texts("fileTypes", {});
    b.layersPerSlot = in.whole("layersPerSlot", 1);
    return b;
}

DeviceProfile::Pool readPool(const StrictObject& in) {
    DeviceProfile::Pool p;
    p.folder = in.text("folder", "Pool");
    // Needs the folder read first, as the title falls back to it: "AUDIO" without a title is shown
    // as "AUDIO", and {} gives "Pool" for both.
    p.title = in.text("title", p.folder);
    p.maxEntriesPerFolder = in.whole("maxEntriesPerFolder", 256);
    p.maxDepth = in.whole("maxDepth", 8);
    p.ignoredFolders = in.texts("ignoredFolders", {});
    p.looseFiles = in.flag("looseFiles", false);
    p.fileTypes = in.texts("fileTypes", {});
    p.maxTotalMegabytes = in.optionalWhole("maxTotalMegabytes");
    p.perSet = in.flag("perSet", false);
    p.fixedFolders = in.texts("fixedFolders", {});
    return p;
}

Json writeSpec(const SampleParameterSpec& spec) {
    // Started as an array so that a spec without parameters is written as []. A default Json is
    // null, which the reader would refuse for this required key.
    Json parameters = Json::array();
    for (const SampleParameter& p : spec.parameters) {
        Json out{{"id", p.id},
                 {"kind", toString(p.kind)},
                 {"group", toString(p.group)},
                 {"minimum", p.minimum},
                 {"maximum", p.maximum},
                 {"defaultValue", p.defaultValue},
                 {"displayDivisor", p.displayDivisor},
                 {"choices", p.choices}};
        // The same [lower, upper] pair that readParameter() expects, left out when the parameter
        // has no range.
        if (p.channels) out["channels"] = Json::array({p.channels->lower, p.channels->upper});
        parameters.push_back(std::move(out));
    }
    return Json{{"format", toString(spec.format)}, {"parameters", std::move(parameters)}};
}

template <class T>
void putIfPresent(Json& out, const char* key, const std::optional<T>& value) {
    // An absent value leaves no key at all, which the optional readers turn back into an absent
    // value.
    if (value) out[key] = *value;
}

Json writeProfile(const DeviceProfile& profile) {
    const auto& r = profile.recognition;
    Json recognition{{"markers", r.markers},
                     {"root", r.root},
                     {"fileSystems", r.fileSystems},
                     {"writesWhileRunning", r.writesWhileRunning}};
    // Needs its text form, so it is written by hand and not through putIfPresent().
    if (r.structure) recognition["structure"] = toString(*r.structure);
    putIfPresent(recognition, "setUpFileText", r.setUpFileText);

    const auto& a = profile.audio;
    Json audio{{"bitDepth", a.bitDepth}, {"sampleRate", a.sampleRate}, {"mono", a.mono},
               {"stereo", a.stereo},     {"convert", a.convert}};
    putIfPresent(audio, "maxSeconds", a.maxSeconds);

    const auto& n = profile.names;
    // The order of the lines here has no effect on the output, because Json keeps object keys
    // sorted.
    Json out{{"id", profile.id},
             {"name", profile.name},
             {"shortName", profile.shortName},
             {"recognition", std::move(recognition)},
             {"audio", std::move(audio)},
             {"names",
              {{"fileStemMaxLength", n.fileStemMaxLength},
               {"extraCharacters", n.extraCharacters},
               {"leadingCharactersToStrip", n.leadingCharactersToStrip}}}};
    // An absent part gets no key, so reading the file back leaves the feature off. Banks, pool and
    // sample settings below work the same way.
    if (const auto& c = profile.cues)
        out["cues"] = {{"maxPerFile", c->maxPerFile}, {"silenceSeconds", c->silenceSeconds}};
    if (const auto& b = profile.banks) {
        // Written in full, even where a field is empty. The Queen of Pentacles has no info file
        // and is written with "infoFile": ""; if that were skipped, it would read back as
        // "info.txt" and gain bank names.
        Json banks{{"slotKind", toString(b->slotKind)},
                   {"slotsPerBank", b->slotsPerBank},
                   {"maxBanksPerSet", b->maxBanksPerSet},
                   {"maxSets", b->maxSets},
                   {"bankFolderPrefix", b->bankFolderPrefix},
                   {"setFolderPrefix", b->setFolderPrefix},
                   {"infoFile", b->infoFile},
                   {"bankNameLength", b->bankNameLength},
                   {"setNameLength", b->setNameLength},
                   {"slotFilePrefix", b->slotFilePrefix},
                   {"bankNaming", toString(b->bankNaming)},
                   {"firstBankNumber", b->firstBankNumber},
                   {"bankNumberDigits", b->bankNumberDigits},
                   {"fileTypes", b->fileTypes},
                   {"layersPerSlot", b->layersPerSlot}};
        putIfPresent(banks, "legacySlotFilePrefix", b->legacySlotFilePrefix);
        putIfPresent(banks, "maxTotalFiles", b->maxTotalFiles);
        out["banks"] = std::move(banks);
    }
    if (const auto& p = profile.pool) {
        Json pool{{"folder", p->folder},
                  {"title", p->title},
                  {"maxEntriesPerFolder", p->maxEntriesPerFolder},
                  {"maxDepth", p->maxDepth},
                  {"ignoredFolders", p->ignoredFolders},
                  {"looseFiles", p->looseFiles},
                  {"fileTypes", p->fileTypes},
                  {"perSet", p->perSet},
                  {"fixedFolders", p->fixedFolders}};
        // Null is never written for a missing limit; the key is simply not there.
        putIfPresent(pool, "maxTotalMegabytes", p->maxTotalMegabytes);
        out["pool"] = std::move(pool);
    }
    if (profile.sampleParameters) out["sampleParameters"] = writeSpec(*profile.sampleParameters);
    return out;
}

}  // namespace

// The base class is built before the members, so the sentence is made from path while it is still
// whole; only then is it moved into path_.
DeviceProfileError::DeviceProfileError(Case which, std::string path)
    : Error(profileErrorSentence(which, path)), which_(which), path_(std::move(path)) {}

DeviceProfile DeviceProfile::fromJson(std::string_view json) {
    // The last argument turns exceptions off, so a syntax error comes back as a discarded value.
    // Valid JSON that is not an object, such as [], is reported in the same way.
    const Json document = Json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        throw DeviceProfileError(DeviceProfileError::Case::invalidJSON, "");
    // The empty path makes top-level errors name just the key, as in "id".
    const StrictObject in(document, "");
    DeviceProfile profile;
    // Only presence and kind are checked from here on, and unknown keys are ignored. Whether the
    // values make a usable profile is for problems() to say, which this function does not call.
    profile.id = in.text("id");
    profile.name = in.text("name");
    profile.shortName = in.text("shortName");
    profile.recognition = readRecognition(in.object("recognition"));
    profile.audio = readAudio(in.object("audio"));
    profile.names = readNames(in.object("names"));
    // Missing or null leaves the optional part absent, but once the object is there its required
    // fields must be too: "cues": {} throws for "cues.maxPerFile".
    if (const auto cues = in.optionalObject("cues")) profile.cues = readCues(*cues);
    if (const auto banks = in.optionalObject("banks")) profile.banks = readBanks(*banks);
    if (const auto pool = in.optionalObject("pool")) profile.pool = readPool(*pool);
    if (const auto spec = in.optionalObject("sampleParameters")) profile.sampleParameters = readSpec(*spec);
    return profile;
}

std::string DeviceProfile::toJson() const {
    // The false keeps letters such as "ō" as UTF-8 instead of escapes. With replace, bytes that
    // are not valid UTF-8 are written as U+FFFD; the default handler would throw, but such a text
    // does not read back unchanged.
    return writeProfile(*this).dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace velk
