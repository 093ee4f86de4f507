#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Support/State/Signal.hpp"

namespace velk {

class LocationService;

// A system folder panel: folders only, one at a time.
struct FolderPanel {
    std::string prompt;   // the confirming button
    std::string message;
    std::optional<std::string> directory;  // where it opens
    bool canCreateFolders = false;
    bool operator==(const FolderPanel&) const = default;
};

// A save panel that names a new folder (backups).
struct SavePanel {
    std::string title;
    std::string message;
    std::string prompt;
    std::string name;  // the name field's text
    bool canCreateFolders = false;
    bool operator==(const SavePanel&) const = default;
};

// An open panel for one existing folder.
struct OpenPanel {
    std::string title;
    std::string message;
    std::string prompt;
    bool operator==(const OpenPanel&) const = default;
};

// An open panel for one image file (collection covers).
struct ImagePanel {
    std::string title;
    std::string message;
    std::string prompt;
    bool operator==(const ImagePanel&) const = default;
};

// An open panel for one MIDI file, with a checkbox below its message.
struct MidiFilePanel {
    std::string prompt;
    std::string message;
    std::string checkboxTitle;
    bool checked = true;
    bool operator==(const MidiFilePanel&) const = default;
};

// The MIDI file chosen and the checkbox as the user left it.
struct MidiFileChoice {
    std::filesystem::path file;
    bool checked = true;
    bool operator==(const MidiFileChoice&) const = default;
};

// A modal alert; its buttons in order, the first one the default.
struct AlertRequest {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
    bool operator==(const AlertRequest&) const = default;
};

// A system save panel for one WAV file.
struct FileSavePanel {
    std::string name;                      // the suggested file name
    std::optional<std::string> directory;  // where it opens; none: the desktop's choice
    bool canCreateFolders = true;
    bool operator==(const FileSavePanel&) const = default;
};

// What the model needs from the desktop, so that it stays free of the
// toolkit: the application implements it, tests script it.
class AppPlatform {
public:
    virtual ~AppPlatform() = default;
    // Clears the clipboard and puts plain text on it; false when refused.
    virtual bool copyText(const std::string& text) = 0;

    // Emitted once as the application quits (also on SIGTERM and SIGINT),
    // on the thread that quits; observers finish their writes before it
    // returns.
    Signal<> willTerminate;

    // ---- Folder panels and the file viewer (joins) ----------------------

    using FolderAnswer = std::function<void(std::optional<std::filesystem::path>)>;
    // Shows `panel` as a sheet on the main window (else on the active
    // window, else on its own) and later calls `answer` on the main queue
    // with the folder chosen, or none when it was cancelled. Without a
    // desktop it answers none at once.
    virtual void chooseFolder(const FolderPanel& panel, FolderAnswer answer) {
        (void)panel;
        answer(std::nullopt);
    }
    // Selects the files in the desktop's file viewer; nothing without one.
    virtual void showInFileViewer(const std::vector<std::filesystem::path>& files) { (void)files; }
    // The same, then answers on the main queue whether a file viewer took
    // them (false without one), so the caller can say where they are.
    using RevealAnswer = std::function<void(bool shown)>;
    virtual void revealFiles(const std::vector<std::filesystem::path>& files, RevealAnswer answer) {
        showInFileViewer(files);
        if (answer) answer(false);
    }
    // Opens or raises the settings window; nothing without one.
    virtual void showSettingsWindow() {}
    // Opens the folders themselves in the desktop's file viewer; nothing without one.
    virtual void showFolders(const std::vector<std::filesystem::path>& folders) { (void)folders; }

    // Runs a folder panel modally (the folder flows wait for it): the chosen folder, none when cancelled.
    // Without a desktop nothing is ever chosen.
    virtual std::optional<std::string> runFolderPanel(const FolderPanel& panel) {
        (void)panel;
        return std::nullopt;
    }
    // The user's Music folder when it exists, else the home folder.
    virtual std::filesystem::path musicFolder() const;
    // Emitted each time the application becomes the active one.
    Signal<> didBecomeActive;

    // ---- Drives ------------------------------------------------------------

    // None when it went, else why not (the error's detail).
    using EjectAnswer = std::function<void(std::optional<std::string> failure)>;
    // Unmounts the file system mounted at `mountFolder` and powers its drive
    // off (or ejects its medium), then calls `answer` on the main queue.
    // Without a desktop there is no one to ask.
    virtual void ejectDrive(const std::filesystem::path& mountFolder, EjectAnswer answer) {
        (void)mountFolder;
        answer("No disk service is available on the system bus.");
    }

    // ---- Backup and restore, help links, quitting and starting again -----

    // Modal panels: the chosen path, none when cancelled. Without a desktop
    // nothing is ever chosen.
    virtual std::optional<std::filesystem::path> runSavePanel(const SavePanel& panel) {
        (void)panel;
        return std::nullopt;
    }
    virtual std::optional<std::filesystem::path> runOpenPanel(const OpenPanel& panel) {
        (void)panel;
        return std::nullopt;
    }
    // One image file of a kind covers are made from.
    // None when cancelled.
    virtual std::optional<MidiFileChoice> runMidiFilePanel(const MidiFilePanel& panel) {
        (void)panel;
        return std::nullopt;
    }
    virtual std::optional<std::filesystem::path> runImagePanel(const ImagePanel& panel) {
        (void)panel;
        return std::nullopt;
    }
    // A modal alert: the index of the button chosen, none when it was
    // closed otherwise (or without a desktop).
    virtual std::optional<std::size_t> runAlert(const AlertRequest& alert) {
        (void)alert;
        return std::nullopt;
    }
    // Hands a web or mail address to the desktop's browser or mail program.
    virtual void openURL(const std::string& url) { (void)url; }
    // The same for any link the desktop opens (a geo: link goes to its map
    // application), answering whether a program took it: false for a scheme
    // no program claims, and without a desktop.
    virtual bool openLink(const std::string& url) {
        openURL(url);
        return false;
    }
    // Asks the application to quit through its normal road.
    virtual void terminate() {}
    // The program to start again after a restore; none where the running
    // program is not the application (tests, tools).
    virtual std::optional<std::filesystem::path> relaunchableProgram() const { return std::nullopt; }
    // Starts `program` waiting for this process to end; false when it could not start.
    virtual bool startRelaunch(const std::filesystem::path& program);
    // Starts `program` as startRelaunch does, then asks the application to
    // quit: true. False, and no quitting, when it could not start.
    bool relaunchAndTerminate(const std::filesystem::path& program);
    // ---- Save panels (loop export) --------------------------------------

    using FileAnswer = std::function<void(std::optional<std::filesystem::path>)>;
    // Whether a window is there to hold a sheet.
    virtual bool hasWindow() const { return false; }
    // Whether the application is the one the user works in (its window has
    // the focus); never without a desktop.
    virtual bool isActive() const { return false; }
    // A window-modal dialog is showing over one of the application's windows.
    virtual bool anotherSheetIsOpen() const { return false; }
    // Shows a save panel for WAV files as a sheet on the window, and later
    // calls `answer` on the main queue with the file chosen, or none.
    virtual void chooseSaveFile(const FileSavePanel& panel, FileAnswer answer) {
        (void)panel;
        answer(std::nullopt);
    }

    // ---- Pop-up menus (the effect class menu) ---------------------------

    using MenuAnswer = std::function<void(std::optional<std::size_t>)>;
    // Shows a menu of these items at the pointer and later calls `answer`
    // on the main queue with the index chosen, or none when it was
    // dismissed. Without a desktop it answers none at once.
    virtual void popUpMenu(const std::vector<std::string>& titles, MenuAnswer answer) {
        (void)titles;
        answer(std::nullopt);
    }

    // ---- The desktop's location service ("Use My Location") -------------

    // A new connection to it; without a desktop, one that is unavailable.
    virtual std::unique_ptr<LocationService> locationService();
};

}  // namespace velk
