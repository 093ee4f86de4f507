#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "VelkStudio/Composition/SampleMenuEntry.hpp"

namespace velk {

// Everything a menu command can do. The model says which ones it can
// perform; the others stay disabled.
enum class MenuCommand : std::uint8_t {
    none,
    about, checkForUpdates, keyboardShortcuts, acknowledgements, settings, quit,
    toggleInspector, showLibrary, showMap, showPlaces, showEffects, showDrums, showMelody, matchLoudness, autoplay,
    shuffle, findDuplicates,
    undo, redo, find,
    addFolder, locateFolder, addDemoSounds, newCollection, saveLoadedSounds, exportLoop, openMidi, openDrumMidi,
    copyTo, sendToDevice, setUpDrive, showInFileManager, rescan, backUp, restore,
    togglePlayback, loopPlayback, findSimilar, buildKit, showEditor, showSpectrogram, waveformTool, zoomIn, zoomOut,
    fitTimeline, effects, join, split, reduceNoise, removeNoiseReduction, stopNoiseReduction, addToDrums,
    addToMelody, toggleFavorite, addToCollection, removeFromCollection, setCategory, setMood, addTag,
    useKeywordsAsTags, writeTags, addCueAtMarker, toggleHidden,
    selectAllNotes, notesUpSemitone, notesDownSemitone, notesUpOctave, notesDownOctave, deselectNotes, deleteNotes,
    help, welcome, releaseNotes, privacyPolicy, askQuestion, reportProblem, emailSupport, copyDiagnostics,
};

// A key equivalent in the desktop's terms: the Mac modifiers go through one
// table (Command → Ctrl, Option → Alt, Control → Meta).
struct MenuKey {
    std::string key;  // "Z", ",", "="
    bool ctrl = false, alt = false, shift = false, meta = false;

    // "Ctrl+Shift+S": the text QKeySequence reads and tooltips show.
    std::string text() const;
    bool operator==(const MenuKey&) const = default;
};
// The key for a Mac key equivalent, with the desktop remaps applied.
MenuKey menuKey(std::string key, bool command, bool option = false, bool control = false, bool shift = false);

struct MenuItem {
    enum class Kind : std::uint8_t { action, toggle, submenu, separator };
    Kind kind = Kind::action;
    std::string title;
    std::optional<MenuKey> key;
    bool enabled = true;
    std::optional<bool> checked;  // toggles only
    MenuCommand command = MenuCommand::none;
    std::string argument;  // which device, tool or drive the command is for
    std::vector<MenuItem> items;  // submenus

    bool operator==(const MenuItem&) const = default;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

// What the menus read from the model, gathered in one pass so that the
// reads can be tracked and the bar rebuilt when one of them changes.
struct MenuInputs {
    bool frozen = false;
    bool releaseBuild = false;
    bool updateIdle = true;
    bool inspectorShown = false;

    bool effectsOpen = false, drumsOpen = false, melodyOpen = false;
    bool choosingBounceTarget = false;
    bool matchLoudness = false, autoplay = false;
    bool libraryView = true;
    bool canShuffle = false;
    bool hasLibraryRecords = false;
    std::optional<std::string> undoName, redoName;  // the newest steps

    bool canLocateFolder = false, demoBusy = false;
    bool loopHasContent = false, loopExportRunning = false;
    std::vector<std::int64_t> targets;
    struct Named {
        std::string id, name;
    };
    std::vector<Named> connectedProfiles;  // name: the short name
    std::vector<Named> otherDrives;
    std::vector<Named> setUpProfiles;
    bool hasRoots = false, storeOpen = false, backingUp = false, canRestore = false;
    bool welcomeClosed = true;  // the welcome sheet is neither up nor closing

    // A record of the action targets, as far as the menus look at it.
    struct Target {
        bool favorite = false, hidden = false;
        bool cuesInOwnFile = false;  // a WAV file outside a connected drive
        bool fieldRecording = false;
        double duration = 0;
        bool hasStoredTrim = false;
        std::optional<double> noiseReduction;  // of the clamped stored trim
    };
    std::optional<std::int64_t> focusedID;
    std::optional<Target> focusedRecord;
    std::vector<Target> targetRecords;  // known records of `targets`, in order
    bool playing = false, loopMode = false;
    bool hasSnapshot = false, hasExampleSearcher = false;
    bool editorOpen = false, spectrogram = false;
    std::optional<std::string> editorTool;  // "trim", "cue" or "tag"
    bool canZoomIn = false, canZoomOut = false;
    bool hasEffectsTargets = false;
    std::size_t joinTargets = 0;
    bool joinRunning = false, canSplit = false;
    bool noiseJobsRunning = false;
    bool drumPatternFull = false;
    std::size_t melodyTracks = 0;
    bool collectionChosen = false;

    bool melodyPanelOpen = false;
    std::optional<std::size_t> currentTrackNotes;  // none: no track
    std::size_t selectedNotes = 0;
};

// What the menus read and call. The application model implements it; tests
// drive the menus with a double.
class MenuModel {
public:
    virtual ~MenuModel() = default;
    virtual MenuInputs menuInputs() const = 0;
    // Whether the operation behind the command exists.
    virtual bool canPerform(MenuCommand command) const = 0;
    virtual void perform(MenuCommand command, const std::string& argument) = 0;
    // The entries of a submenu filled from the sample menu ("Add to
    // Collection", "Set Category", "Set Mood") for the samples acted on,
    // built as it opens; empty for other commands.
    virtual std::vector<SampleMenuEntry> submenuEntries(MenuCommand command) {
        (void)command;
        return {};
    }
};

// The whole bar, in order: File, Edit, View, Melody, Sample, Help. Items
// whose operation `canPerform` denies are disabled.
std::vector<Menu> buildMenuBar(const MenuInputs& inputs, const std::function<bool(MenuCommand)>& canPerform);

// Undo and Redo: the focused text field first, then the model's list; with
// neither, the caller beeps.
enum class UndoOutcome : std::uint8_t { text, list, beep };
UndoOutcome runUndoChain(bool redo, const std::function<bool(bool redo)>& textUndo, const MenuInputs& inputs,
                         MenuModel& model);

// A shuffle seed: a random value below 2^64 − 1, plus 1, so uniform over
// 1 … 2^64 − 1 and never 0. The menu command and the filter bar both draw here.
std::uint64_t shuffleSeed(std::uint64_t randomBelowMaximum);
std::uint64_t drawShuffleSeed(std::mt19937_64& generator);

}  // namespace velk
