/*
 * Turns the melody state into plain values that the header, length menu, track controls and tabs
 * can show, with no display involved. The functions are independent of each other and keep no
 * state, so each result depends on its arguments alone and must be asked for again after the
 * melody changes. Tab colours come from melodyTrackColor by track position.
 */
#include "VelkStudio/Composition/Music/MelodyPanelValues.hpp"

#include <algorithm>

#include "VelkCore/Features/Music/MIDI/MidiText.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk {

std::string_view toString(MelodyHeaderForm form) {
    return form == MelodyHeaderForm::full ? "full" : "compact";
}

MelodyHeader melodyHeader(const MelodyHeaderInputs& in) {
    using namespace MelodyPanelText;
    const auto item = [](std::string_view title, bool enabled, std::string_view help) {
        return MelodyHeaderItem{std::string(title), enabled, std::string(help)};
    };
    MelodyHeader header;
    // An empty melody still plays the drums under it.
    const bool playable = in.drumTracks > 0 || in.hasNotes;
    // The entries follow the order of MelodyHeader::Item, so one added or moved here needs the
    // same change in that enum.
    header.items = {
        in.playing ? item(stop, playable, stopHelp) : item(play, playable, playHelp),
        item(addSelected, in.hasTargets && in.tracks < MelodyPattern::maxTracks, addSelectedHelp),
        item(openMidi, true, openMidiHelp),
        item(saveSounds, true, saveSoundsHelp),
        item(length, true, lengthHelp),
        item(clearNotes, in.hasNotes, clearNotesHelp),
        item(close, true, closeHelp),
    };
    return header;
}

std::vector<MelodyLengthChoice> melodyLengthChoices(std::int64_t bars, std::string_view locale) {
    // Sorting comes first because std::unique drops only neighbouring duplicates: 2 bars gives 1,
    // 2, 2, 4 and then 1, 2, 4, while 16 gives 1, 2, 4, 16.
    std::vector<std::int64_t> counts{1, 2, 4, bars};
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    std::vector<MelodyLengthChoice> choices;
    choices.reserve(counts.size());
    for (const std::int64_t count : counts) choices.push_back({count, Plural::count(count, "%lld bar", "%lld bars", locale)});
    return choices;
}

MelodyTrackControls melodyTrackControls(const MelodyTrack& track, const MelodyControlsInputs& in) {
    MelodyTrackControls controls;
    controls.soundEnabled = track.sampleID.has_value();
    controls.soundMissing = track.sampleID.has_value() && !in.inLibrary;
    // Without the first test, an empty focus would differ from a track's sample and enable the
    // swap.
    controls.swapEnabled = in.focused && in.focused != track.sampleID;
    controls.volumeName = track.label + " volume";
    return controls;
}

MelodyTabValues melodyTab(const MelodyTrack& track, const MelodyTabInputs& in) {
    MelodyTabValues tab;
    tab.color = melodyTrackColor(in.position);
    tab.selected = in.selectedTrack == track.id;
    // An empty hover equals no zone, so the tab is unmarked when nothing is over it.
    tab.dropTarget = in.hover == DropZone{DropZone::MelodyTrack{track.id}};
    if (in.showsLabel) tab.label = track.label;
    tab.name = in.soundName;
    tab.help = MidiText::filled(MelodyPanelText::tabHelp, {in.soundName});
    tab.removeName = MidiText::filled(MelodyPanelText::removeName, {track.label});
    return tab;
}

double melodyTabFill(bool selected) { return selected ? 0.25 : 0.12; }

}  // namespace velk
