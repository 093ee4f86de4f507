// The main window's root presentations: a sheet, the error alert, a
// confirmation, a prompt, and the locate sheet in each of its phases.
#include <stdexcept>
#include <string>
#include <vector>

#include "WindowStates.hpp"
#include "VelkCore/State/Library/FolderRelocationState.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace {

using velk::FolderRelocationState;
using velk::RelocationCandidate;
using velkdev::WindowStage;
using velkdev::WindowState;

// Every state in this file asks for this many samples. prompt-new-subcollection copies three of
// the stage's sample IDs, so the number must not drop below 3.
constexpr int fixtureSamplesRootPresentationStates = 6;

// Built on the first call and kept for the rest of the run, so the returned reference stays valid
// and each state that opens the flow starts from the same two folders.
const std::vector<velk::MissingFolder>& missingFolders() {
    static const std::vector<velk::MissingFolder> folders{
        {1, "Drums", "/media/archive/Drums", 24},
        {2, "Field Recordings", "/media/archive/Field Recordings", 1},
    };
    return folders;
}

// These three go together. drums repeats the id, path and 24 of the first entry in
// missingFolders(), so change them in both places. kicks has an id and path that are not in that
// list. picked.path comes back as the new path in locate-done.
const velk::RelocationTarget picked{std::nullopt, "/home/sam/Music/Drums"};
const RelocationCandidate drums{1, "", "/media/archive/Drums", 24, 21};
const RelocationCandidate kicks{3, "Kicks/", "/media/old/Library/Kicks", 12, 9};

// The flow opened and a folder picked: the identification's token.
std::int64_t identifying(FolderRelocationState& state) {
    state.open(std::nullopt, missingFolders());
    // The token belongs to this state object: the caller hands it back to the same object with the
    // result, through identified() or identificationFailed(). If choose() gives no token, 0 is
    // passed instead.
    return state.choose(picked).value_or(0);
}

// Registers one state under a name. make is a plain function pointer, so the lambdas given to it
// cannot capture anything; it is called when setup runs, not at registration, so each stage gets a
// newly built relocation state.
void locateState(const char* name, FolderRelocationState (*make)()) {
    velkdev::WindowStateRegistrar(name, [make](WindowState& state) {
        state.samples = fixtureSamplesRootPresentationStates;
        // The finished phase is put straight into the coordinator, so no folder is searched or
        // moved to reach it.
        state.setup = [make](WindowStage& stage) { stage.area<velk::FoldersCoordinator>().setRelocation(make()); };
    });
}

// Initialising this constant at program start is what runs the registrations; the returned true
// only gives it a value.
const bool locateStates = [] {
    locateState("locate-picking", [] {
        FolderRelocationState state;
        state.open(std::nullopt, missingFolders());
        return state;
    });
    locateState("locate-offering", [] {
        FolderRelocationState state;
        // identifying() is an argument here, so it has opened the flow and picked the folder
        // before identified() begins. Two candidates are passed, where locate-confirming passes
        // one; that is the only difference between the two states.
        state.identified({drums, kicks}, identifying(state));
        return state;
    });
    locateState("locate-confirming", [] {
        FolderRelocationState state;
        state.identified({drums}, identifying(state));
        return state;
    });
    locateState("locate-applying", [] {
        FolderRelocationState state;
        state.identified({drums}, identifying(state));
        // Applying starts from the same single candidate as locate-confirming, so identified() has
        // to come first.
        state.beginApplying();
        return state;
    });
    locateState("locate-failed", [] {
        FolderRelocationState state;
        state.identificationFailed(velk::RelocationProblem::nothingMatches(), identifying(state));
        return state;
    });
    locateState("locate-done", [] {
        FolderRelocationState state;
        state.identified({drums}, identifying(state));
        // beginApplying() gives out a token of its own, and applied() must be given that one, not
        // the token from the identification.
        const auto token = state.beginApplying().value_or(0);
        // The result agrees with the candidate it came from: the old path and the 24 and 21 are
        // those of drums, and the new path is the picked one.
        state.applied({1, 1, "", "Drums", drums.oldPath, picked.path, 24, 21}, token);
        return state;
    });
    return true;
}();

// As File > Locate Moved Folder… opens it.
VELKDEV_WINDOW_STATE("locate", [](WindowState& state) {
    state.samples = fixtureSamplesRootPresentationStates;
    // Unlike the locate-* states above, this one goes through the coordinator's own opening call,
    // with no particular folder named.
    state.setup = [](WindowStage& stage) { stage.area<velk::FoldersCoordinator>().openLocateFolder(std::nullopt); };
});

VELKDEV_WINDOW_STATE("sheet-over-window", [](WindowState& state) {
    state.samples = fixtureSamplesRootPresentationStates;
    state.setup = [](WindowStage& stage) { stage.area<velk::DuplicatesCoordinator>().setShowDuplicates(true); };
});

VELKDEV_WINDOW_STATE("alert-error-details", [](WindowState& state) {
    state.samples = fixtureSamplesRootPresentationStates;
    state.setup = [](WindowStage& stage) {
        // The exception's text and the sentence are different on purpose, so that the two can be
        // told apart in the picture.
        stage.area<velk::MessagesCoordinator>().show(std::runtime_error("disk I/O error"),
                                                     "The collection could not be saved.");
    };
});

VELKDEV_WINDOW_STATE("alert-normalize", [](WindowState& state) {
    state.samples = fixtureSamplesRootPresentationStates;
    state.setup = [](WindowStage& stage) {
        velk::DeviceDrive drive{velk::UsbDrive{"/media/u/Kicks", "Kicks", "FAT32", {}, {}, false, "KICKS"},
                                velk::DeviceProfile::squidSalmple()};
        // Keeps the markers already recognised and changes only the second value to "Samples".
        // This comes before the request is set, so that the request is made with the changed
        // drive.
        drive.device.setRecognition(drive.device.recognition.markers, "Samples");
        stage.area<velk::DevicesState>().setNormalizeRequest(drive);
    };
});

VELKDEV_WINDOW_STATE("prompt-new-subcollection", [](WindowState& state) {
    state.samples = fixtureSamplesRootPresentationStates;
    state.setup = [](WindowStage& stage) {
        velk::CollectionsState& collections = stage.area<velk::CollectionsState>();
        velk::CollectionRecord parent;
        parent.id = 7;
        parent.name = "Drums";
        // The parent record goes in first, so that the id 7 named as the new collection's parent
        // on the next line belongs to a record that exists.
        collections.setRecords({parent});
        collections.setNewCollectionParent(parent.id);
        // Takes the first three sample IDs; begin() + 3 is valid only while the stage has at least
        // three.
        std::vector<std::int64_t> seed(stage.sampleIDs.begin(), stage.sampleIDs.begin() + 3);
        collections.setNewCollectionSeed(seed);
    };
});

}  // namespace
