/*
 * Builds the menu bar as plain values: each menu function turns one MenuInputs snapshot into a
 * Menu, and only the canPerform callback is consulted along the way. An item's enabled state is
 * settled in two steps, first from the inputs, then by applyPerformable, which can switch items
 * off but never on. Shortcuts go through menuKey, which maps the Mac modifiers and moves two
 * combinations. Apart from the bar, runUndoChain decides who handles an undo or redo, and the seed
 * functions supply nonzero shuffle seeds.
 */
#include "VelkStudio/Composition/MenuValues.hpp"

#include <algorithm>

#include "VelkStudio/Composition/ProductIdentity.hpp"

namespace velk {

namespace {

using Kind = MenuItem::Kind;
using C = MenuCommand;

MenuItem separator() {
    MenuItem item;
    item.kind = Kind::separator;
    return item;
}

// Kind keeps its default, action, and checked stays empty, which tells a plain action from a
// toggle that is off. toggle and submenu start from here and then change the kind.
MenuItem action(std::string title, C command, bool enabled, std::optional<MenuKey> key = std::nullopt) {
    MenuItem item;
    item.title = std::move(title);
    item.key = std::move(key);
    item.enabled = enabled;
    item.command = command;
    return item;
}

MenuItem toggle(std::string title, C command, bool on, bool enabled, std::optional<MenuKey> key = std::nullopt) {
    MenuItem item = action(std::move(title), command, enabled, std::move(key));
    item.kind = Kind::toggle;
    item.checked = on;
    return item;
}

// With command none a submenu only groups its children. With a real command it is tested by
// applyPerformable like an action; saveLoadedSounds, addToCollection, setCategory and setMood are
// built this way, with no items yet.
MenuItem submenu(std::string title, C command, bool enabled, std::vector<MenuItem> items = {}) {
    MenuItem item = action(std::move(title), command, enabled);
    item.kind = Kind::submenu;
    item.items = std::move(items);
    return item;
}

MenuKey cmd(std::string key) { return menuKey(std::move(key), true); }
MenuKey cmdShift(std::string key) { return menuKey(std::move(key), true, false, false, true); }
MenuKey cmdOption(std::string key) { return menuKey(std::move(key), true, true); }

// Items are disabled where the model cannot perform their command; the
// submenus that only group others follow their own rule.
void applyPerformable(std::vector<MenuItem>& items, const std::function<bool(MenuCommand)>& canPerform) {
    for (auto& item : items) {
        if (item.kind == Kind::separator) continue;
        // A grouping submenu has no command to ask about, so only its children are checked. It
        // keeps its own enabled state even when they all end up disabled.
        if (item.kind == Kind::submenu && item.command == C::none) {
            applyPerformable(item.items, canPerform);
            continue;
        }
        if (!canPerform(item.command)) item.enabled = false;
        applyPerformable(item.items, canPerform);
    }
}

// Locate Moved Folder, Show in File Manager, Back Up, Restore and Quit do not look at frozen here;
// the other items do. The order of the push_back calls is the order in the menu.
Menu fileMenu(const MenuInputs& in) {
    const bool open = !in.frozen;
    const bool targets = !in.targets.empty();
    std::vector<MenuItem> items{
        action("Add Folder…", C::addFolder, open, cmd("O")),
        action("Locate Moved Folder…", C::locateFolder, in.canLocateFolder),
        action("Add Demo Sounds…", C::addDemoSounds, !in.demoBusy && open),
        action("New Collection…", C::newCollection, open, cmd("N")),
        submenu("Save Drum and Melody Sounds to Collection", C::saveLoadedSounds, open),
        action("Export Loop…", C::exportLoop, in.loopHasContent && !in.loopExportRunning && open),
        separator(),
        action("Open MIDI File…", C::openMidi, open, cmdShift("O")),
        action("Open Drum MIDI File…", C::openDrumMidi, open, cmdOption("O")),
        separator(),
        action("Copy To…", C::copyTo, targets && open, cmd("E")),
    };
    for (const auto& profile : in.connectedProfiles) {
        auto item = action("Send to " + profile.name + "…", C::sendToDevice, targets && open);
        item.argument = profile.id;
        items.push_back(std::move(item));
    }
    std::vector<MenuItem> drives;
    for (const auto& drive : in.otherDrives) {
        std::vector<MenuItem> profiles;
        for (const auto& profile : in.setUpProfiles) {
            auto item = action(profile.name, C::setUpDrive, open);
            // perform takes a single string, so both ids are joined by the control character 0x1F:
            // drive "d1" and profile "p2" give "d1", 0x1F, "p2". Whoever handles setUpDrive has to
            // split there.
            item.argument = drive.id + '\x1F' + profile.id;
            profiles.push_back(std::move(item));
        }
        drives.push_back(submenu(drive.name, C::none, open, std::move(profiles)));
    }
    const bool canSetUp = !in.otherDrives.empty() && !in.setUpProfiles.empty() && open;
    items.push_back(submenu("Set Up Drive", C::none, canSetUp, std::move(drives)));
    // Command plus Control on R leaves menuKey as Ctrl+Alt+R, apart from Shuffle Library on Ctrl+R
    // and Rescan Library on Ctrl+Shift+R.
    items.push_back(action("Show in File Manager", C::showInFileManager, targets, menuKey("R", true, false, true)));
    items.push_back(separator());
    items.push_back(action("Rescan Library", C::rescan, in.hasRoots && open, cmdShift("R")));
    items.push_back(action("Back Up Library…", C::backUp, in.storeOpen && !in.backingUp));
    items.push_back(action("Restore Library…", C::restore, in.canRestore));
    items.push_back(separator());
    items.push_back(action("Quit", C::quit, true, cmd("Q")));
    return {"File", std::move(items)};
}

Menu editMenu(const MenuInputs& in) {
    // The titles stay while frozen; only the enabled state follows it.
    const auto titled = [](std::string verb, const std::optional<std::string>& name) {
        return name ? verb + " " + *name : verb;
    };
    // Undo and Redo need no step name to be enabled, since runUndoChain offers the request to a
    // text field before it looks at the list.
    return {"Edit",
            {
                action(titled("Undo", in.undoName), C::undo, !in.frozen, cmd("Z")),
                action(titled("Redo", in.redoName), C::redo, !in.frozen, cmdShift("Z")),
                separator(),
                action("Find…", C::find, true, cmd("F")),
                separator(),
                action("Settings…", C::settings, true, cmd(",")),
            }};
}

Menu viewMenu(const MenuInputs& in) {
    // While a bounce target is being chosen, the three panel toggles are disabled but still show
    // their check marks.
    const bool panels = !in.choosingBounceTarget;
    return {"View",
            {
                action(in.inspectorShown ? "Hide Inspector" : "Show Inspector", C::toggleInspector, true, cmd("I")),
                separator(),
                action("Library", C::showLibrary, true, cmd("1")),
                action("Map", C::showMap, true, cmd("2")),
                action("Places", C::showPlaces, true, cmd("3")),
                separator(),
                toggle("Show Effects", C::showEffects, in.effectsOpen, panels),
                toggle("Show Drum Machine", C::showDrums, in.drumsOpen, panels, cmdShift("D")),
                toggle("Show Melody", C::showMelody, in.melodyOpen, panels, cmdShift("M")),
                separator(),
                toggle("Match Loudness", C::matchLoudness, in.matchLoudness, true),
                toggle("Autoplay", C::autoplay, in.autoplay, true),
                separator(),
                action("Shuffle Library", C::shuffle, in.libraryView && in.canShuffle, cmd("R")),
                separator(),
                action("Find Duplicates…", C::findDuplicates, in.hasLibraryRecords, cmdShift("F")),
            }};
}

Menu melodyMenu(const MenuInputs& in) {
    const bool open = in.melodyPanelOpen;
    // The flags narrow step by step: selected implies open, and changes implies selected and not
    // frozen. Deselect Notes needs only selected, so frozen does not disable it as it does the
    // moves and the deletion.
    const bool selected = open && in.selectedNotes > 0;
    const bool changes = selected && !in.frozen;
    return {"Melody",
            {
                action("Select All Notes", C::selectAllNotes, open && in.currentTrackNotes.value_or(0) > 0,
                       cmdOption("A")),
                action("Move Notes Up a Semitone", C::notesUpSemitone, changes),
                action("Move Notes Down a Semitone", C::notesDownSemitone, changes),
                action("Move Notes Up an Octave", C::notesUpOctave, changes),
                action("Move Notes Down an Octave", C::notesDownOctave, changes),
                separator(),
                action("Deselect Notes", C::deselectNotes, selected),
                action("Delete Selected Notes", C::deleteNotes, changes),
            }};
}

Menu sampleMenu(const MenuInputs& in) {
    const bool open = !in.frozen;
    const bool targets = !in.targets.empty();
    const bool focused = in.focusedID.has_value();
    const bool record = in.focusedRecord.has_value();

    // The two noise checks below read only field recordings with a positive duration. The pointers
    // refer into in.targetRecords, which outlives this list.
    std::vector<const MenuInputs::Target*> field;
    for (const auto& target : in.targetRecords) {
        if (target.fieldRecording && target.duration > 0) field.push_back(&target);
    }
    // One target that can take more is enough. A stored trim at 1.0 is already full; a missing
    // trim, a missing value or 0.4 all count as reducible.
    const bool canReduce = std::any_of(field.begin(), field.end(), [](const MenuInputs::Target* target) {
        return !target->hasStoredTrim || !target->noiseReduction || *target->noiseReduction < 1.0;
    });
    // Both noise items can be enabled at once: a stored trim at 0.4 passes both tests, one at 1.0
    // passes only this one, and a recording with no stored trim passes only the one above.
    const bool carries = std::any_of(field.begin(), field.end(), [](const MenuInputs::Target* target) {
        return target->hasStoredTrim && target->noiseReduction && *target->noiseReduction > 0;
    });
    // all_of is true for an empty range, so without the empty check a menu with no known records
    // would read "Remove from Favorites". A single unflagged record among several gives the "Add"
    // title.
    const auto all = [&](bool MenuInputs::Target::*flag) {
        return !in.targetRecords.empty() &&
               std::all_of(in.targetRecords.begin(), in.targetRecords.end(),
                           [flag](const MenuInputs::Target& target) { return target.*flag; });
    };
    const bool cuesInFile = std::any_of(in.targetRecords.begin(), in.targetRecords.end(),
                                        [](const MenuInputs::Target& target) { return target.cuesInOwnFile; });

    std::vector<MenuItem> tools;
    for (const auto& [raw, title] : {std::pair{"trim", "Trim"}, std::pair{"cue", "Cue"}, std::pair{"tag", "Tag"}}) {
        // raw is a character pointer; the string_view makes the comparison go by text, not by
        // address. record is tested first because focusedRecord may be empty.
        const bool enabled = std::string_view(raw) != "tag" || (record && in.focusedRecord->fieldRecording);
        auto item = toggle(title, C::waveformTool, in.editorTool == raw, enabled);
        item.argument = raw;
        tools.push_back(std::move(item));
    }

    // playing alone enables the first item, so a preview can still be stopped once nothing is
    // focused. Loop Playback asks for Ctrl+Alt+L, which menuKey turns into Ctrl+Shift+L.
    std::vector<MenuItem> items{
        action(in.playing ? "Stop Preview" : "Play Preview", C::togglePlayback, focused || in.playing),
        toggle("Loop Playback", C::loopPlayback, in.loopMode, true, cmdOption("L")),
        action("Find Similar Sounds", C::findSimilar, focused && in.hasSnapshot && in.hasExampleSearcher),
        action("Build a Kit From This…", C::buildKit, focused),
        toggle("Show Sample Editor", C::showEditor, in.editorOpen, true, cmdShift("S")),
        toggle("Show Spectrogram", C::showSpectrogram, in.spectrogram, record),
        submenu("Waveform Tool", C::none, record, std::move(tools)),
        submenu("Timeline", C::none, in.editorOpen && record,
                {
                    action("Zoom In", C::zoomIn, in.canZoomIn, cmd("=")),
                    action("Zoom Out", C::zoomOut, in.canZoomOut, cmd("-")),
                    action("Fit Whole Recording", C::fitTimeline, in.canZoomOut, cmd("0")),
                }),
        action("Plug-in Effects…", C::effects, in.hasEffectsTargets, cmdShift("E")),
        action("Join Samples…", C::join, in.joinTargets >= 2 && !in.joinRunning, cmdOption("J")),
        action("Split Recording…", C::split, in.canSplit, cmdOption("P")),
        action("Reduce Noise", C::reduceNoise, !field.empty() && canReduce),
        action("Remove Noise Reduction", C::removeNoiseReduction, carries),
    };
    // This item and Remove from This Collection are left out when they do not apply, not just
    // disabled, so the positions of the items after them shift. Find items by command, not by
    // index.
    if (in.noiseJobsRunning) items.push_back(action("Stop Noise Reduction", C::stopNoiseReduction, true));
    const bool edits = targets && open;
    items.push_back(action("Add to Drum Machine", C::addToDrums, edits && !in.drumPatternFull));
    items.push_back(action("Add to Melody", C::addToMelody, edits && in.melodyTracks <= 3));
    items.push_back(separator());
    items.push_back(action(all(&MenuInputs::Target::favorite) ? "Remove from Favorites" : "Add to Favorites",
                           C::toggleFavorite, edits));
    items.push_back(submenu("Add to Collection", C::addToCollection, edits));
    if (in.collectionChosen) items.push_back(action("Remove from This Collection", C::removeFromCollection, edits));
    items.push_back(submenu("Set Category", C::setCategory, edits));
    items.push_back(submenu("Set Mood", C::setMood, edits));
    items.push_back(action("Add Tag…", C::addTag, edits));
    items.push_back(action("Use Keywords as Tags", C::useKeywordsAsTags, edits));
    items.push_back(action("Write Tags into Files…", C::writeTags, cuesInFile && open));
    items.push_back(action("Add Cue at Marker", C::addCueAtMarker, focused && open));
    items.push_back(separator());
    items.push_back(action(all(&MenuInputs::Target::hidden) ? "Show in Library Again" : "Hide from Library",
                           C::toggleHidden, edits));
    return {"Sample", std::move(items)};
}

Menu helpMenu(const MenuInputs& in) {
    return {"Help",
            {
                action("About " + std::string(ProductIdentity::name), C::about, true),
                action("Check for Updates…", C::checkForUpdates, in.releaseBuild && in.updateIdle),
                separator(),
                action(std::string(ProductIdentity::name) + " Help", C::help, true, cmd("?")),
                action("Welcome to " + std::string(ProductIdentity::name), C::welcome, in.welcomeClosed),
                action("Keyboard Shortcuts", C::keyboardShortcuts, true),
                action("Release Notes", C::releaseNotes, true),
                action("Acknowledgements", C::acknowledgements, true),
                action("Privacy Policy", C::privacyPolicy, true),
                separator(),
                action("Ask a Question…", C::askQuestion, true),
                action("Report a Problem…", C::reportProblem, true),
                action("Email Support…", C::emailSupport, true),
                action("Copy Diagnostics", C::copyDiagnostics, true),
            }};
}

}  // namespace

std::string MenuKey::text() const {
    std::string text;
    if (ctrl) text += "Ctrl+";
    if (alt) text += "Alt+";
    if (shift) text += "Shift+";
    if (meta) text += "Meta+";
    return text + key;
}

// Raises ASCII letters only, "r" (114) to "R" (82); digits, punctuation and bytes above 127 pass
// unchanged. This has to come before the remaps, which compare against capital letters.
MenuKey menuKey(std::string key, bool command, bool option, bool control, bool shift) {
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    // The fields run ctrl, alt, shift, meta, so shift and control change places compared with the
    // parameters.
    MenuKey result{std::move(key), command, option, shift, control};
    // Desktops take these two for themselves: Ctrl+Alt+L locks the screen,
    // and Ctrl+Meta combinations belong to the window manager.
    if (result == MenuKey{"L", true, true, false, false}) result = MenuKey{"L", true, false, true, false};
    // Each remap matches one exact key with its modifiers. Any other Ctrl+Meta combination passes
    // through as it is.
    if (result == MenuKey{"R", true, false, false, true}) result = MenuKey{"R", true, true, false, false};
    return result;
}

// canPerform must hold a callable, since calling an empty std::function throws
// std::bad_function_call. It is asked per item, not per command, so a command shared by several
// items, such as waveformTool, is asked about several times.
std::vector<Menu> buildMenuBar(const MenuInputs& inputs, const std::function<bool(MenuCommand)>& canPerform) {
    std::vector<Menu> menus{fileMenu(inputs), editMenu(inputs), viewMenu(inputs),
                            melodyMenu(inputs), sampleMenu(inputs), helpMenu(inputs)};
    for (auto& menu : menus) applyPerformable(menu.items, canPerform);
    return menus;
}

UndoOutcome runUndoChain(bool redo, const std::function<bool(bool)>& textUndo, const MenuInputs& inputs,
                         MenuModel& model) {
    // textUndo may be empty. When it returns true the text field took the step, and the list is
    // left alone so that one request undoes one thing.
    if (textUndo && textUndo(redo)) return UndoOutcome::text;
    const auto& step = redo ? inputs.redoName : inputs.undoName;
    const MenuCommand command = redo ? MenuCommand::redo : MenuCommand::undo;
    // Both are needed: a named step the model cannot perform, or a willing model with no step,
    // ends in a beep.
    if (step && model.canPerform(command)) {
        model.perform(command, {});
        return UndoOutcome::list;
    }
    return UndoOutcome::beep;
}

std::uint64_t shuffleSeed(std::uint64_t randomBelowMaximum) {
    // The clamp keeps the addition from wrapping to 0: UINT64_MAX is lowered by 1 and comes back
    // as UINT64_MAX, while 0 becomes 1.
    return std::min(randomBelowMaximum, UINT64_MAX - 1) + 1;
}

std::uint64_t drawShuffleSeed(std::mt19937_64& generator) {
    // Both bounds are inclusive, so the clamp in shuffleSeed never takes effect here and each seed
    // comes from exactly one draw. With UINT64_MAX as the upper bound, the top seed would be twice
    // as likely.
    std::uniform_int_distribution<std::uint64_t> draws(0, UINT64_MAX - 1);
    return shuffleSeed(draws(generator));
}

}  // namespace velk
