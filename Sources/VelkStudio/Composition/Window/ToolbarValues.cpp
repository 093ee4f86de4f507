/*
 * Works out what the toolbar shows and what its controls mean, from plain arguments and without
 * touching a widget or the model. One constant table describes the toggles; lookups, menu rows and
 * the disabling rule all draw on it. Tempo text takes two routes: the summary is written without
 * the locale, while the field is written and parsed with it, so an edit reads back what the user
 * sees. The volume functions share one mute test, so symbol, help and click agree on what silence
 * is. Only the volume click keeps memory, in a state object the caller owns.
 */
#include "VelkStudio/Composition/Window/ToolbarValues.hpp"

#include <cmath>

#include "VelkCore/Support/Text/LocaleNumber.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

MenuKey commandShift(std::string key) { return menuKey(std::move(key), true, false, false, true); }

// Rows must stand in the order of SecondaryControlID, because control() uses the enum value as the
// index. A new toggle needs its row at the matching place, or lookups return another toggle's
// texts.
const std::vector<SecondaryControl>& allControls() {
    using ID = SecondaryControlID;
    // Built on the first call and kept for the whole run, so the references control() hands out
    // stay valid.
    static const std::vector<SecondaryControl> controls{
        {ID::effects, "Effects", "slider.horizontal.3", "Show effects: audition sounds through a plug-in chain", true,
         std::nullopt},
        {ID::drumMachine, "Drum Machine", "square.grid.4x3.fill", "Show the drum machine", true, commandShift("D")},
        {ID::melody, "Melody", "pianokeys", "Show the melody: a piano roll that plays with the drum machine", true,
         commandShift("M")},
        {ID::sampleEditor, "Sample Editor", "waveform",
         "Show the sample editor: trim, cue points and sound edits on a wide waveform", false, commandShift("S")},
        {ID::matchLoudness, "Match Loudness", "dial.medium",
         "Match preview loudness, so quiet and loud samples can be compared", false, std::nullopt},
        {ID::autoplay, "Autoplay", "play.circle", "Play a sample when it is selected", false, std::nullopt},
    };
    return controls;
}

}  // namespace

const SecondaryControl& SecondaryControls::control(SecondaryControlID id) {
    // No range check: the id must be one of the enumerators. For example melody has value 2 and
    // reads the third row.
    return allControls()[static_cast<std::size_t>(id)];
}

std::vector<SecondaryControl> SecondaryControls::menuOrder() {
    using ID = SecondaryControlID;
    std::vector<SecondaryControl> result;
    // The menu's order differs from the table's, so the rows are fetched by id and copied; the
    // table itself must not be reordered to change the menu.
    for (const ID id : {ID::sampleEditor, ID::effects, ID::melody, ID::drumMachine, ID::matchLoudness, ID::autoplay})
        result.push_back(control(id));
    return result;
}

bool SecondaryControls::isDisabled(const SecondaryControl& control, bool choosingBounceTarget, bool libraryFrozen) {
    // Effects, drum machine and melody carry this flag and go off while a bounce target is chosen.
    // The other three stay on then, unless the library is frozen, which disables every toggle.
    if (control.offWhileBouncePanelOpen && choosingBounceTarget) return true;
    return libraryFrozen;
}

std::string SecondaryControls::menuText(const SecondaryControl& control) {
    return control.shortcut ? control.title + "\t" + control.shortcut->text() : control.title;
}

std::string_view toString(ToolbarItem item) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when an item is added. The fallback after the switch is reached only by a value outside the
    // enum.
    switch (item) {
    case ToolbarItem::viewPicker: return "viewPicker";
    case ToolbarItem::searchField: return "searchField";
    case ToolbarItem::project: return "project";
    case ToolbarItem::volume: return "volume";
    case ToolbarItem::effects: return "effects";
    case ToolbarItem::drumMachine: return "drumMachine";
    case ToolbarItem::melody: return "melody";
    case ToolbarItem::matchLoudness: return "matchLoudness";
    case ToolbarItem::autoplay: return "autoplay";
    case ToolbarItem::sampleEditor: return "sampleEditor";
    case ToolbarItem::viewOptions: return "viewOptions";
    case ToolbarItem::inspectorToggle: return "inspectorToggle";
    }
    return "item";
}

std::string_view toString(ToolbarLayout::Kind kind) { return kind == ToolbarLayout::Kind::grouped ? "grouped" : "menu"; }

// The four leading items are always present. A width of 1400 adds the six toggles, ten items in
// all; 1399 adds the single options entry instead, five in all. The inspector toggle, when wanted,
// is appended last so it stays at the trailing end.
ToolbarLayout toolbarLayout(double mainWidth, bool showsInspectorToggle) {
    using I = ToolbarItem;
    ToolbarLayout layout;
    layout.items = {I::viewPicker, I::searchField, I::project, I::volume};
    // Not a number compares false, so it counts as narrow.
    if (mainWidth >= 1400) {
        layout.kind = ToolbarLayout::Kind::grouped;
        layout.items.insert(layout.items.end(),
                            {I::effects, I::drumMachine, I::melody, I::matchLoudness, I::autoplay, I::sampleEditor});
    } else {
        layout.kind = ToolbarLayout::Kind::menu;
        layout.items.push_back(I::viewOptions);
    }
    if (showsInspectorToggle) layout.items.push_back(I::inspectorToggle);
    return layout;
}

std::optional<ViewMode> ViewPickerValues::selection(ViewMode viewMode, bool driveAreaSelected, bool hasDevices) {
    // A selected drive area is not enough: with no device connected the mode's segment stays
    // chosen. choosingSelectsAllSamples tests the same pair, so the two conditions must change
    // together.
    if (driveAreaSelected && hasDevices) return std::nullopt;
    return viewMode;
}

bool ViewPickerValues::choosingSelectsAllSamples(bool driveAreaSelected, bool hasDevices) {
    return driveAreaSelected && hasDevices;
}

std::string InspectorToggleValues::help(bool shown) { return shown ? "Hide the inspector" : "Show the inspector"; }
std::string InspectorToggleValues::accessibilityValue(bool shown) { return shown ? "Shown" : "Hidden"; }
int InspectorToggleValues::animationMilliseconds(bool reduceMotion) { return reduceMotion ? 0 : 220; }

// Collects the parts that exist and joins them afterwards, so a separator appears only between two
// parts and never at an end.
std::optional<std::string> ProjectValues::summary(const ProjectSettings& project) {
    std::vector<std::string> parts;
    if (project.bpm) {
        const double bpm = *project.bpm;
        // Written without the locale: a toolbar tempo always has a point.
        parts.push_back(NumberText::fixed(bpm, bpm == std::floor(bpm) ? 0 : 1) + " BPM");
    }
    if (project.tonic) parts.push_back(*project.tonic);
    if (parts.empty()) return std::nullopt;
    std::string text = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) text += " \u00B7 " + parts[i];
    return text;
}

std::string ProjectValues::tempoText(std::optional<double> bpm) {
    return bpm ? LocaleNumber::decimal(*bpm, 1) : std::string();
}

ProjectValues::TempoEdit ProjectValues::tempoEdit(std::string_view text) {
    using Kind = TempoEdit::Kind;
    // Tested before parsing, because blank text would otherwise count as unreadable and leave the
    // old tempo in place instead of clearing it.
    if (UnicodeText::trimmingWhitespacesAndNewlines(text).empty()) return {Kind::clear, 0};
    // Infinity and text that is not one whole number read as none here.
    const auto number = LocaleNumber::parseDecimal(text);
    if (!number) return {Kind::unchanged, 0};
    if (*number <= 0) return {Kind::clear, 0};
    return {Kind::set, *number};
}

std::optional<double> ProjectValues::selectedTempo(std::optional<double> bpm, std::optional<double> bpmManual) {
    // A manual tempo wins whenever it is present, whatever its value; the detected one is only the
    // fallback.
    const std::optional<double> tempo = bpmManual ? bpmManual : bpm;
    if (!tempo) return std::nullopt;
    // Scaling by ten, rounding and scaling back keeps one decimal: 92.46 becomes 924.6, then 925,
    // then 92.5.
    return std::round(*tempo * 10) / 10;
}

const std::vector<std::string>& VolumeValues::symbols() {
    static const std::vector<std::string> names{"speaker.slash.fill", "speaker.wave.1.fill", "speaker.wave.2.fill",
                                                "speaker.wave.3.fill"};
    return names;
}

bool VolumeValues::isMuted(float level) { return level <= mutedAtMost; }

std::string VolumeValues::symbol(float level) {
    // Muted is tested first, so the slashed speaker covers everything up to mutedAtMost, not just
    // zero. Above that the range splits into thirds: 0.2 gives one wave, 0.5 two and 0.9 three.
    if (isMuted(level)) return symbols()[0];
    if (level < 0.33333334f) return symbols()[1];
    if (level < 0.6666667f) return symbols()[2];
    return symbols()[3];
}

std::string VolumeValues::help(float level, bool sliderShown) {
    // The order follows press(): a muted level reads "Unmute" even with the panel closed, and
    // "Mute" is offered only once the panel is open, when a click really mutes.
    if (isMuted(level)) return "Unmute";
    if (sliderShown) return "Mute";
    return "Volume of previews, the drum machine and the melody";
}

std::string VolumeValues::accessibilityValue(float level) {
    // Rounded to the nearest percent, not cut off: 0.256 becomes 25.6 and reads as 26.
    return NumberText::integer(std::llround(static_cast<double>(level) * 100)) + " percent";
}

// With the panel open, a click at 0.6 stores 0.6 and returns 0; the next click returns 0.6 and
// forgets it. The caller must apply the returned level and pass it back in next time, since muting
// is judged from the level and not from the state.
std::optional<float> VolumeValues::press(ButtonState& state, float level) {
    // The opening click leaves the level alone, even when it is muted. Nothing in this function
    // closes the panel again.
    if (!state.sliderShown) {
        state.sliderShown = true;
        return std::nullopt;
    }
    if (isMuted(level)) {
        // Without a remembered level, as when the slider was dragged to zero before any muting
        // click, the sound comes back at restoredLevel.
        const float restored = state.levelBeforeMute.value_or(restoredLevel);
        state.levelBeforeMute.reset();
        return restored;
    }
    state.levelBeforeMute = level;
    return 0.0f;
}

}  // namespace velk
