/*
 * Computes what the drum controls, their menus and the kit rows show, as plain values built from
 * the inputs passed in. The menu functions return entries in display order, each with the id or
 * collection that its choice refers to, and kitRow does the same for a row's buttons. DrumSwing
 * converts between the stored swing and the slider's percentage, and firstFitting picks a layout
 * by width.
 */
#include "VelkStudio/Composition/Music/DrumControlsValues.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/Model/Records/CollectionRecord.hpp"

namespace velk {

namespace {

GrooveMenuEntry grooveEntry(GrooveMenuEntry::Kind kind, std::string title, std::optional<std::string> id = {}) {
    GrooveMenuEntry entry;
    entry.kind = kind;
    entry.title = std::move(title);
    entry.id = std::move(id);
    return entry;
}

LoadedSoundsEntry loadedEntry(LoadedSoundsEntry::Kind kind, std::string title,
                              std::optional<std::int64_t> collection = {}) {
    LoadedSoundsEntry entry;
    entry.kind = kind;
    entry.title = std::move(title);
    entry.collection = collection;
    return entry;
}

}  // namespace

std::string_view soundVarietyTitle(DrumVariation variation) {
    switch (variation) {
    case DrumVariation::close: return "Similar";
    case DrumVariation::medium: return "Balanced";
    case DrumVariation::wide: return "Adventurous";
    }
    // Reached only by a value outside the named enumerators. The switch has no default, so a
    // compiler can warn when a new enumerator is not handled.
    return "Balanced";
}

const std::array<DrumControlsForm, 4>& drumControlsForms() {
    // Built once, on the first call; callers share the same array by reference.
    static const std::array<DrumControlsForm, 4> forms{{
        {DrumControlsForm::Row::full, false, DrumControlsText::saveSounds, false},
        {DrumControlsForm::Row::compact, true, DrumControlsText::saveToCollection, false},
        {DrumControlsForm::Row::narrowest, true, std::nullopt, false},
        {DrumControlsForm::Row::tightest, true, std::nullopt, true},
    }};
    return forms;
}

std::string_view toString(DrumControlsForm::Row row) {
    switch (row) {
    case DrumControlsForm::Row::full: return "full";
    case DrumControlsForm::Row::compact: return "compact";
    case DrumControlsForm::Row::narrowest: return "narrowest";
    case DrumControlsForm::Row::tightest: return "tightest";
    }
    return "full";
}

// The first match wins, so widths must come in order of preference. For 400, 300, 200 and 320
// available the result is 1; for 100 available it is 2, the last one, although it does not fit. An
// empty list gives 0, which is not a valid index into it.
std::size_t firstFitting(const std::vector<int>& widths, int available) {
    for (std::size_t i = 0; i < widths.size(); ++i)
        if (widths[i] <= available) return i;
    return widths.empty() ? 0 : widths.size() - 1;
}

// Swing 0 sits at 50 and swing 1 at 100.
double DrumSwing::sliderValue(double swing) { return 50 * swing + 50; }

std::int64_t DrumSwing::percent(double swing) {
    // std::round takes halves away from zero.
    return static_cast<std::int64_t>(std::round(sliderValue(swing)));
}

std::string DrumSwing::percentText(double swing) { return std::to_string(percent(swing)) + "%"; }

// Rounds before converting, so a stored swing falls on a whole percent. Swing 0.25 sits at 62.5 on
// the slider and shows as 63%; storing that position gives 13 / 50 = 0.26.
double DrumSwing::stored(double value) { return (std::round(value) - 50) / 50; }

DrumControls drumControls(const DrumControlsInputs& inputs) {
    const bool tracks = inputs.tracks > 0;
    DrumControls controls;
    controls.shuffle = {std::string(DrumControlsText::shuffle), inputs.canShuffle,
                        std::string(DrumControlsText::shuffleHelp)};
    // send and sendShort grow together, so the same index means the same profile in both.
    for (const auto& profile : inputs.profiles) {
        controls.send.push_back({"Send to " + profile.shortName + "…", tracks,
                                 "Send these sounds to a " + profile.name + " USB stick"});
        controls.sendShort.push_back(profile.shortName + "…");
    }
    controls.exportLoop = {std::string(DrumControlsText::exportLoop),
                           inputs.loopHasContent && !inputs.loopExportRunning,
                           std::string(DrumControlsText::exportLoopHelp)};
    controls.removeAll = {std::string(DrumControlsText::removeAll), tracks,
                          std::string(DrumControlsText::removeAllHelp)};
    return controls;
}

std::vector<std::int64_t> drumSendIDs(const DrumPattern& pattern) {
    std::vector<std::int64_t> ids;
    ids.reserve(pattern.tracks.size());
    // One id per track in track order; a sample used on two tracks appears twice.
    for (const DrumTrack& track : pattern.tracks) ids.push_back(track.sampleID);
    return ids;
}

GrooveMenu grooveMenu(const std::optional<std::string>& presetID, const std::vector<DrumPreset>& userPresets,
                      const DrumPattern& pattern) {
    using Kind = GrooveMenuEntry::Kind;
    GrooveMenu menu;
    const auto chosen = DrumPreset::preset(presetID, userPresets);
    menu.label = chosen ? chosen->displayName() : std::string(DrumControlsText::starterRhythms);
    // The mark follows the stored ID, so an unknown one marks nothing.
    const auto choice = [&](std::string title, std::optional<std::string> id) {
        GrooveMenuEntry entry = grooveEntry(Kind::choice, std::move(title), std::move(id));
        // Two empty optionals compare equal, so with no preset stored the first entry, which has
        // no id, gets the mark.
        entry.checked = entry.id == presetID;
        return entry;
    };
    menu.entries.push_back(choice(std::string(DrumControlsText::starterRhythms), std::nullopt));
    for (const DrumPreset& preset : DrumPreset::allPresets()) menu.entries.push_back(choice(preset.displayName(), preset.id));
    if (!userPresets.empty()) {
        // A default-built entry goes between the groups, here only when there are user presets to
        // follow it.
        menu.entries.push_back({});
        for (const DrumPreset& preset : userPresets) menu.entries.push_back(choice(preset.name, preset.id));
    }
    menu.entries.push_back({});
    // One hit on any track is enough to allow saving; a pattern without tracks or hits leaves the
    // entry disabled.
    const bool anyStep = std::any_of(pattern.tracks.begin(), pattern.tracks.end(),
                                     [](const DrumTrack& track) { return track.anyHit(); });
    GrooveMenuEntry save = grooveEntry(Kind::save, std::string(DrumControlsText::saveGroove));
    save.enabled = anyStep;
    menu.entries.push_back(std::move(save));
    if (!userPresets.empty()) {
        GrooveMenuEntry remove = grooveEntry(Kind::submenu, std::string(DrumControlsText::deleteGroove));
        for (const DrumPreset& preset : userPresets) remove.children.push_back(grooveEntry(Kind::remove, preset.name, preset.id));
        menu.entries.push_back(std::move(remove));
    }
    return menu;
}

std::vector<LoadedSoundsEntry> loadedSoundsEntries(const std::vector<CollectionNode>& tree) {
    using Kind = LoadedSoundsEntry::Kind;
    std::vector<LoadedSoundsEntry> entries;
    for (const auto& entry : CollectionNode::menuEntries(tree)) entries.push_back(loadedEntry(Kind::add, entry.title, entry.id));
    // Added only when something stands above it, so the menu never begins with this default-built
    // entry.
    if (!entries.empty()) entries.push_back({});
    entries.push_back(loadedEntry(Kind::newCollection, std::string(DrumControlsText::newCollection)));
    if (!tree.empty()) {
        LoadedSoundsEntry in = loadedEntry(Kind::newIn, std::string(DrumControlsText::newSubcollectionIn));
        // Only the nodes at the top level of the tree are offered as parents; their own children
        // are not visited here.
        for (const CollectionNode& node : tree) in.children.push_back(loadedEntry(Kind::parent, node.record.name, node.id()));
        entries.push_back(std::move(in));
    }
    return entries;
}

KitRowValues kitRow(const KitRowInputs& in) {
    using Action = KitRowButton::Action;
    KitRowValues row;
    row.title = in.title;
    if (in.pickName) {
        row.pick = in.pickName;
        // A missing folder and an empty one both show as "/".
        row.folder = in.pickFolder && !in.pickFolder->empty() ? *in.pickFolder : std::string("/");
    } else {
        row.missing = "No " + in.title + " in this library";
    }
    // An anchor has a fixed pick, so it gets no stepping buttons and, further down, neither of the
    // category buttons.
    if (in.isAnchor) {
        row.position = std::string(KitSheetText::yourPick);
    } else if (in.candidates > 0) {
        // choice counts from 0: choice 2 with 7 candidates reads "3 of 7".
        row.position = std::to_string(in.choice + 1) + " of " + std::to_string(in.candidates);
        row.buttons.push_back({Action::previous, "Previous " + in.title, std::string(KitSheetText::previousHelp)});
        row.buttons.push_back({Action::next, "Next " + in.title, std::string(KitSheetText::nextHelp)});
    } else {
        row.buttons.push_back({Action::chooseAnySound, std::string(KitSheetText::chooseAnySound), ""});
    }
    if (in.pickName)
        row.buttons.push_back({Action::preview, "Preview " + *in.pickName, std::string(KitSheetText::previewHelp)});
    // anySound wins over the pick, so a row opened to any sound offers the way back to its
    // category and not the rule-out. With neither set, no button is added.
    if (!in.isAnchor) {
        if (in.anySound)
            row.buttons.push_back({Action::useCategory, "Only " + in.title, "Go back to " + in.title + " sounds only"});
        else if (in.pickName)
            row.buttons.push_back({Action::ruleOut, "Not a " + in.title, std::string(KitSheetText::ruleOutHelp)});
    }
    return row;
}

}  // namespace velk
