/*
 * Derives from one stored row what the library shows and sorts by: folder, texts, effective
 * category and moods, plus a hash. Folder look-ups run through folderViewFor, which answers
 * ordinary paths with a view and otherwise rebuilds the path in the caller's buffer. Moods live in
 * two sets, and hasManualMoods decides which of them moodSet and setMoods use. Equality is
 * defaulted and picks up a new field by itself, while hashValue lists its fields by hand.
 */
#include "VelkCore/Model/Records/SampleRecord.hpp"

#include <unicode/locid.h>

#include <array>
#include <utility>

#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Support/Text/ICUStrings.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {
namespace {

constexpr std::array<std::pair<SampleStatus, std::string_view>, 4> statusTexts{{
    {SampleStatus::pending, "pending"},
    {SampleStatus::ok, "ok"},
    {SampleStatus::failed, "failed"},
    {SampleStatus::missing, "missing"},
}};

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += separator;
        text += items[i];
    }
    return text;
}

// Removing the last component the way file paths do: repeated slashes count
// as one, trailing slashes are ignored, a component below the root gives the
// root, and "." means no folder.
std::string deletingLastPathComponent(std::string_view path) {
    std::string collapsed;
    collapsed.reserve(path.size());
    for (char ch : path)
        if (ch != '/' || collapsed.empty() || collapsed.back() != '/') collapsed += ch;
    while (collapsed.size() > 1 && collapsed.back() == '/') collapsed.pop_back();
    // By now "a//b/" has become "a/b" and gives "a"; "/x.wav" has its last slash at 0 and gives
    // "/".
    const std::size_t slash = collapsed.rfind('/');
    std::string result;
    if (slash == std::string::npos) result = "";
    else if (slash == 0) result = "/";
    else result = collapsed.substr(0, slash);
    if (result == ".") return "";
    return result;
}

template <class Set>
void hashNameSet(Hasher& hasher, const Set& set) {
    hasher.combine(set.bits());
    hasher.combine(set.other());
}

}  // namespace

std::string_view toString(SampleStatus status) {
    for (const auto& [value, text] : statusTexts)
        if (value == status) return text;
    // Reached for a value outside the four in the table, such as a cast integer.
    return "pending";
}

std::optional<SampleStatus> sampleStatusFrom(std::string_view text) {
    for (const auto& [value, raw] : statusTexts)
        if (raw == text) return value;
    return std::nullopt;
}

std::filesystem::path SampleRecord::urlFor(std::string_view rootPath, std::string_view relPath) {
    std::string_view relative = relPath;
    // A relative path never replaces the root, whatever it starts with.
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    // The path operator drops its left side when the right one is absolute, so "/a.wav" has to
    // arrive here as "a.wav" to stay under the root.
    return std::filesystem::path(rootPath) / std::filesystem::path(relative);
}

std::string SampleRecord::folderFor(std::string_view relPath) {
    std::string scratch;
    const std::string_view folder = folderViewFor(relPath, scratch);
    // A view that starts at scratch's own buffer means the folder was rebuilt there, so the string
    // can be moved out; otherwise the view lies in relPath or is empty, and is copied.
    return folder.data() == scratch.data() ? std::move(scratch) : std::string(folder);
}

// The view lives no longer than relPath's bytes or, for a rebuilt path, than the next change to
// scratch. A loop that reuses one scratch must be done with a view before it calls again.
std::string_view SampleRecord::folderViewFor(std::string_view relPath, std::string& scratch) {
    const std::size_t slash = relPath.rfind('/');
    if (slash == std::string_view::npos) return {};
    // For "a/b/c.wav" this is "a/b". The paths "/c.wav", "a/b/", "a//c.wav" and "./c.wav" fail the
    // test below, where slash != 0 has to come first to keep relPath[slash - 1] in range.
    const std::string_view before = relPath.substr(0, slash);
    // Most library paths are plain "a/b/c.wav": answer those without rebuilding the path.
    const bool plain = slash != 0 && slash + 1 != relPath.size() && relPath[slash - 1] != '/' && before != "." &&
                       before.find("//") == std::string_view::npos;
    // A plain folder that is not valid UTF-8 is reported as no folder.
    if (plain) return UnicodeText::isValidUTF8(before) ? before : std::string_view();
    scratch = deletingLastPathComponent(relPath);
    return scratch;
}

std::string SampleRecord::folderText() const {
    std::string text = folder();
    if (!text.empty()) return text;
    // The root "/lib/Kits/" loses its trailing slash and gives "Kits"; stopping at one character
    // keeps "/" from becoming empty.
    std::string_view root = rootPath;
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    if (root == "/") return "/";
    const std::size_t slash = root.rfind('/');
    return std::string(slash == std::string_view::npos ? root : root.substr(slash + 1));
}

bool SampleRecord::isFieldRecording() const {
    return FieldRecording::isFieldRecording(duration, categoryManual, isRegularSample);
}

std::optional<std::string> SampleRecord::effectiveCategory() const {
    // The user's choice wins over the category read from names, which wins over the classifier's.
    if (categoryManual) return categoryManual;
    if (resolvedCategory) return resolvedCategory;
    return category;
}

void SampleRecord::setMoods(const std::vector<std::string>& names) {
    (hasManualMoods ? manualMoods : autoMoods) = MoodSet(names);
}

std::optional<std::vector<std::string>> SampleRecord::moodsManual() const {
    if (!hasManualMoods) return std::nullopt;
    return manualMoods.names();
}

void SampleRecord::setMoodsManual(const std::optional<std::vector<std::string>>& names) {
    // Passing nullopt lowers the flag and empties the set, so autoMoods shows again; an empty list
    // raises the flag and hides autoMoods.
    hasManualMoods = names.has_value();
    manualMoods = names ? MoodSet(*names) : MoodSet();
}

void SampleRecord::setSounds(const std::vector<std::string>& names) {
    SoundSet set;
    for (const auto& name : names) set.insert(name);
    soundSet = std::move(set);
}

std::string SampleRecord::moodText() const {
    std::vector<std::string> names;
    moodSet().forEach([&](const std::string& name) { names.push_back(SoundMoods::displayName(name)); });
    return joined(names, ", ");
}

std::string SampleRecord::tagsText() const { return joined(tags, ", "); }

std::string SampleRecord::formatText() const {
    // The root locale keeps the text independent of the user's language: Turkish rules would turn
    // "aiff" into "AİFF".
    return icutext::toUTF8(icutext::toUnicode(ext).toUpper(icu::Locale::getRoot()));
}

std::string SampleRecord::categorySort() const {
    const auto effective = effectiveCategory();
    return effective ? SoundCategories::sortKey(*effective) : std::string();
}

std::size_t SampleRecord::hashValue() const {
    // Equal records must hash equal, so nothing may be combined here that operator== does not
    // compare.
    Hasher h;
    h.combine(id);
    h.combine(rootID);
    h.combine(rootPath);
    h.combine(relPath);
    h.combine(name);
    h.combine(ext);
    h.combine(duration);
    h.combine(sampleRate);
    h.combine(channels);
    h.combine(size);
    h.combine(mtime);
    h.combine(toString(status));
    h.combine(useCount);
    h.combine(lastUsed);
    h.combine(cueCount);
    h.combine(playCount);
    h.combine(lastPlayed);
    h.combine(loudnessDB);
    h.combine(peakDB);
    h.combine(crestDB);
    h.combine(centroidHz);
    h.combine(isLoop);
    h.combine(bpm);
    h.combine(bpmManual);
    h.combine(pitchHz);
    h.combine(keyName);
    h.combine(category);
    h.combine(categoryManual);
    h.combine(resolvedCategory);
    h.combine(isRegularSample);
    h.combine(isJoined);
    h.combine(favorite);
    h.combine(hidden);
    h.combine(tags);
    hashNameSet(h, autoMoods);
    hashNameSet(h, manualMoods);
    h.combine(hasManualMoods);
    hashNameSet(h, soundSet);
    return h.finalize();
}

}  // namespace velk
