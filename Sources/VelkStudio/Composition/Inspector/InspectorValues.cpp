/*
 * Computes the texts, rows and menus the inspector shows for the selected sample, along with a few
 * layout and input helpers. A choice is made first between no sample, one and several; the
 * functions for a single sample then read its record and return plain values, without changing it.
 * Helpers that have nothing to say return an empty string or no value, and the code that builds
 * rows either leaves these out or turns them into a dash. Labels and menus use the values in
 * effect, while the "Detected" texts use the automatic ones.
 */
#include "VelkStudio/Composition/Inspector/InspectorValues.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryMoods.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Text/Joined.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/Format.hpp"
#include "VelkStudio/Composition/Library/LibraryColumn.hpp"

namespace velk {

std::string_view toString(InspectorState state) {
    switch (state) {
    case InspectorState::none: return "none";
    case InspectorState::one: return "one";
    case InspectorState::several: return "several";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new state is not handled.
    return "none";
}

// A detail with two or more records wins over the selected ID. The choice takes the caller's
// detail pointer, so the detail has to outlive it, whereas a single sample is assigned from the
// record itself.
InspectorChoice inspectorChoice(const SelectionState::Detail* detail,
                                std::optional<std::int64_t> selectedID,
                                const std::function<const SampleRecord*(std::int64_t)>& find) {
    InspectorChoice choice;
    if (detail && detail->records.size() >= 2) {
        choice.state = InspectorState::several;
        choice.several = detail;
        return choice;
    }
    // No selection and an ID that find does not know end the same way, with the choice as it was
    // created.
    const SampleRecord* record = selectedID ? find(*selectedID) : nullptr;
    if (!record) return choice;
    choice.state = InspectorState::one;
    choice.sample = *record;
    return choice;
}

// ---- Header and transport -------------------------------------------------

std::string channelsText(int channels) {
    // An unknown count gives "", which the facts line leaves out; 6 channels read "6 ch".
    if (channels < 1) return "";
    if (channels == 1) return "mono";
    if (channels == 2) return "stereo";
    return std::to_string(channels) + " ch";
}

// The order is length, sample rate, channels, format. The first three are skipped when unknown,
// but the format is added in every case, so the list is never empty.
std::vector<std::string> inspectorFacts(const SampleRecord& record) {
    std::vector<std::string> facts;
    if (auto length = Format::duration(record.duration); !length.empty())
        facts.push_back(std::move(length));
    if (record.sampleRate > 0) facts.push_back(NumberText::fixed(record.sampleRate / 1000, 1) + " kHz");
    if (auto channels = channelsText(record.channels); !channels.empty()) facts.push_back(std::move(channels));
    facts.push_back(record.formatText());
    return facts;
}

std::string usageText(const SampleRecord& record, std::optional<double> now) {
    // The count decides before the date is read, so a sample with no uses never shows a last use.
    if (record.useCount == 0) return "never used";
    return "last used " + Format::date(record.lastUsed, now);
}

// The texts name what a click will do, while the star shows the present state, so a favorite has
// the filled star beside "Remove".
FavoriteFace favoriteFace(bool isFavorite) {
    if (isFavorite) return {"Remove from Favorites", "star.fill", "Remove from favorites (F)"};
    return {"Add to Favorites", "star", "Add to favorites (F)"};
}

bool showsStop(std::optional<std::int64_t> playingID, std::int64_t sampleID) {
    return playingID && *playingID == sampleID;
}

std::optional<std::string> fitNote(double rate, double semitones, std::optional<double> projectBPM) {
    // Exact comparison is meant here: 1 and 0 stand for no change in speed and pitch.
    if (rate == 1 && semitones == 0) return std::nullopt;
    std::vector<std::string> parts;
    if (rate != 1 && projectBPM)
        parts.push_back(NumberText::fixed(*projectBPM, 0) + " BPM (\u00D7" + NumberText::fixed(rate, 2) + ")");
    if (semitones != 0) {
        const auto shift = static_cast<long long>(semitones);
        // to_string writes the minus sign itself, so only a plus has to be added. With a rate of
        // 1.25, a tempo of 120 and a shift of -2, the parts are "120 BPM (×1.25)" and "-2 st".
        parts.push_back((shift > 0 ? "+" : "") + std::to_string(shift) + " st");
    }
    // A rate without a project tempo has nothing to say.
    if (parts.empty()) return std::nullopt;
    return "Fitted to project: " + localizedList(parts);
}

DeviceSettingsPlace deviceSettingsPlace(bool onDrive, std::optional<bool> driveSettings) {
    // The drive's answer counts only when the sample is on a drive and the answer is known. An
    // unknown answer falls through to the per-device settings, just as a sample that is not on a
    // drive does.
    if (onDrive && driveSettings) return *driveSettings ? DeviceSettingsPlace::stick : DeviceSettingsPlace::nothing;
    return DeviceSettingsPlace::perDevice;
}

// ---- Properties -----------------------------------------------------------

namespace {

const std::string none = "None";

std::string decibels(const std::optional<double>& value) {
    // Infinite and NaN levels are treated like missing ones, and the rows then show the dash from
    // shownValue.
    if (!value || !std::isfinite(*value)) return "";
    return NumberText::fixed(*value, 1) + " dB";
}

std::vector<std::string> displayNames(const std::vector<std::string>& moods) {
    std::vector<std::string> names;
    names.reserve(moods.size());
    for (const auto& mood : moods) names.push_back(SoundMoods::displayName(mood));
    return names;
}

}  // namespace

std::string shownValue(const std::string& value) { return value.empty() ? "\u2013" : value; }

std::string typeValue(const SampleRecord& record, std::int64_t segmentCount) {
    const std::string type = SampleTexts::typeText(record);
    if (!record.isFieldRecording()) return type;
    return type + ", " + Plural::count(segmentCount, "%lld part", "%lld parts");
}

std::optional<std::string> notMeasuredText(const SampleRecord& record, bool isIndexing) {
    if (record.loudnessDB) return std::nullopt;
    return isIndexing ? "Measuring\u2026" : "Not measured yet.";
}

// A loop has nine rows and any other sample eight: Tempo is added for loops, and the pitch row is
// called "Key" instead of "Note". Category and Mood bring their own "None" and need no dash. Tempo
// is passed on as it is, so an unknown one stays empty.
std::vector<PropertyRow> propertyRows(const SampleRecord& record, std::int64_t segmentCount) {
    const bool loop = record.isLoop == true;
    std::vector<PropertyRow> rows;
    rows.push_back({"Type", shownValue(typeValue(record, segmentCount))});
    rows.push_back({"Category", categoryLabel(record)});
    rows.push_back({"Mood", moodLabel(record)});
    if (loop) rows.push_back({"Tempo", tempoText(record)});
    rows.push_back({loop ? "Key" : "Note", shownValue(record.keyName.value_or(""))});
    rows.push_back({"Level", shownValue(SampleTexts::levelText(record))});
    rows.push_back({"Peak", shownValue(decibels(record.peakDB))});
    rows.push_back({"Crest", shownValue(decibels(record.crestDB))});
    rows.push_back({"Brightness", shownValue(SampleTexts::brightnessText(record))});
    return rows;
}

std::string tempoText(const SampleRecord& record) {
    const auto bpm = record.effectiveBPM();
    if (!bpm || !std::isfinite(*bpm)) return "";
    // Whole tempos drop the decimal: 120 reads "120" and 120.5 reads "120.5".
    return NumberText::fixed(*bpm, *bpm == std::floor(*bpm) ? 0 : 1);
}

// Blank, unreadable and out-of-range text all return no value, so a caller cannot tell them apart
// by the result. The limits 20 and 400 are themselves accepted.
std::optional<double> parsedTempo(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    // The first search found a character, so the last one exists too and the length is at least 1.
    // For " 92,5 " the positions are 1 and 4, which gives "92,5" and, after the comma is replaced,
    // 92.5.
    std::string typed = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    std::replace(typed.begin(), typed.end(), ',', '.');
    const auto value = NumberText::parseDouble(typed);
    if (!value || !std::isfinite(*value) || *value < 20 || *value > 400) return std::nullopt;
    return value;
}

// Reads the stored bpm and not the effective one, so the help can differ from the tempo in the
// row.
std::string detectedTempoHelp(const SampleRecord& record) {
    return "Detected: " + (record.bpm ? NumberText::fixed(*record.bpm, 1) : std::string("none"));
}

std::string categoryLabel(const SampleRecord& record) {
    const auto category = record.effectiveCategory();
    return category ? SoundCategories::displayName(*category) : none;
}

std::vector<InspectorMenuEntry> categoryMenu(const SampleRecord& record) {
    using Kind = InspectorMenuEntry::Kind;
    std::vector<InspectorMenuEntry> entries;
    for (const auto& name : SoundCategories::displayOrder()) {
        entries.push_back({Kind::command, SoundCategories::displayName(name), false, name});
        // The separator follows the field recording entry wherever the display order puts it.
        if (name == SoundCategories::fieldRecording) entries.push_back({Kind::separator, "", false, std::nullopt});
    }
    // The way back to the automatic category is offered only after a manual choice. Its command
    // carries no name, which sets it apart from the category commands. Separators carry none
    // either, so the kind has to be checked first.
    if (record.categoryManual) {
        entries.push_back({Kind::separator, "", false, std::nullopt});
        std::string title = "Use automatic";
        if (record.category) title += " (" + SoundCategories::displayName(*record.category) + ")";
        entries.push_back({Kind::command, title, false, std::nullopt});
    }
    return entries;
}

std::string detectedCategoryHelp(const SampleRecord& record) {
    return "Detected: " + (record.category ? SoundCategories::displayName(*record.category) : std::string("none"));
}

std::string moodLabel(const SampleRecord& record) {
    return record.moods().empty() ? none : record.moodText();
}

std::string detectedMoods(const SampleRecord& record) { return localizedList(displayNames(record.moodsAuto())); }

std::vector<InspectorMenuEntry> moodMenu(const SampleRecord& record) {
    using Kind = InspectorMenuEntry::Kind;
    const auto shown = record.moods();
    std::vector<InspectorMenuEntry> entries;
    for (const auto& name : SoundMoods::names()) {
        // A check mark means the mood is in effect now, whether it was detected or chosen by hand.
        const bool on = std::find(shown.begin(), shown.end(), name) != shown.end();
        entries.push_back({Kind::toggle, SoundMoods::displayName(name), on, name});
    }
    // The flag decides, not the list, so the entry also appears when manual moods are set but none
    // is shown.
    if (record.hasManualMoods) {
        entries.push_back({Kind::separator, "", false, std::nullopt});
        std::string title = "Use automatic";
        if (!record.moodsAuto().empty()) title += " (" + detectedMoods(record) + ")";
        entries.push_back({Kind::command, title, false, std::nullopt});
    }
    return entries;
}

std::string detectedMoodsHelp(const SampleRecord& record) {
    return "Detected: " + (record.moodsAuto().empty() ? std::string("none") : detectedMoods(record));
}

std::string moodStepName(const std::string& mood, bool on) {
    return (on ? "Add Mood " : "Remove Mood ") + SoundMoods::displayName(mood);
}

// Works on its own copy and returns it. Switching on a mood that is already there changes nothing,
// a new one goes to the end, and switching off removes every occurrence; one that is absent is no
// error.
std::vector<std::string> switchedMoods(std::vector<std::string> shown, const std::string& mood, bool on) {
    if (on) {
        if (std::find(shown.begin(), shown.end(), mood) == shown.end()) shown.push_back(mood);
    } else {
        shown.erase(std::remove(shown.begin(), shown.end(), mood), shown.end());
    }
    return shown;
}

// ---- File information -----------------------------------------------------

std::vector<PropertyRow> fileInfoRows(const FileMetadata& meta) {
    // Collecting the filled parts first avoids a stray separator: with only a subcategory, the row
    // shows that name alone.
    std::vector<std::string> category;
    if (!meta.category.empty()) category.push_back(meta.category);
    if (!meta.subcategory.empty()) category.push_back(meta.subcategory);
    const std::vector<PropertyRow> all{{"Title", meta.title},
                                       {"Description", meta.description},
                                       {"Category", joined(category, " / ")},
                                       {"UCS", meta.ucsID},
                                       {"Creator", meta.creator},
                                       {"Source", meta.source},
                                       {"Made with", meta.originator},
                                       {"Date", meta.date}};
    // The order above is kept and empty fields are dropped, so a file without any of these fields
    // gives no rows at all.
    std::vector<PropertyRow> rows;
    for (const auto& row : all)
        if (!row.value.empty()) rows.push_back(row);
    return rows;
}

// ---- Similar sounds -------------------------------------------------------

std::optional<std::string> similarStatus(bool hasSnapshot, bool isIndexing, bool hasResults) {
    // The missing snapshot is tested first, so hasResults has no effect without one. No value
    // means there are results to show in place of a status.
    if (!hasSnapshot) return std::string(isIndexing ? "Available once indexing finishes." : "Not analyzed yet.");
    if (!hasResults) return std::string("No similar samples found.");
    return std::nullopt;
}

double similarBar(float score) {
    // Has to come before the clamp, which would pass NaN through because its comparisons are all
    // false. Finite scores are limited to the bar: 1.2 gives 1 and -0.1 gives 0.
    if (!std::isfinite(score)) return 0;
    return std::clamp(static_cast<double>(score), 0.0, 1.0);
}

// ---- Flow layout ----------------------------------------------------------

FlowArrangement flowArrange(double maxWidth, double spacing, const std::vector<FlowSize>& children) {
    // Places children from left to right and wraps like text. With a width of 100, a spacing of 10
    // and three children of 40 by 20, the first two start at x 0 and 50. The third would end at
    // 140, so it goes to (0, 30), and the total size is 90 by 50.
    FlowArrangement arrangement;
    double x = 0, y = 0, lineHeight = 0, widest = 0;
    for (const auto& child : children) {
        // The test for x > 0 puts a child wider than the limit at the start of a line instead of
        // wrapping again and leaving an empty line. The total width can then exceed maxWidth.
        if (x > 0 && x + child.width > maxWidth) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        arrangement.origins.push_back({x, y});
        x += child.width + spacing;
        // x already includes the gap after this child, which must not count toward the width.
        widest = std::max(widest, x - spacing);
        lineHeight = std::max(lineHeight, child.height);
    }
    // y is the top of the last line, so its height is still to be added. Without children both
    // sizes are 0.
    arrangement.size = {widest, y + lineHeight};
    return arrangement;
}

}  // namespace velk
