#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Support/State/Signal.hpp"

namespace velk {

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
    // Opens the folders themselves in the desktop's file viewer; nothing without one.
    virtual void showFolders(const std::vector<std::filesystem::path>& folders) { (void)folders; }

    // Runs a folder panel modally (the folder flows wait for it): the chosen folder, none when cancelled.
    // Without a desktop nothing is ever chosen.
    virtual std::optional<std::string> runFolderPanel(const FolderPanel& panel) {
        (void)panel;
        return std::nullopt;
    }
    // Emitted each time the application becomes the active one.
    Signal<> didBecomeActive;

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
    // A modal alert: the index of the button chosen, none when it was
    // closed otherwise (or without a desktop).
    virtual std::optional<std::size_t> runAlert(const AlertRequest& alert) {
        (void)alert;
        return std::nullopt;
    }
    // Hands a web or mail address to the desktop's browser or mail program.
    virtual void openURL(const std::string& url) { (void)url; }
    // Asks the application to quit through its normal road.
    virtual void terminate() {}
    // The program to start again after a restore; none where the running
    // program is not the application (tests, tools).
    virtual std::optional<std::filesystem::path> relaunchableProgram() const { return std::nullopt; }
    // Starts `program` waiting for this process to end; false when it could not start.
    virtual bool startRelaunch(const std::filesystem::path& program);
    // ---- Save panels (loop export) --------------------------------------

    using FileAnswer = std::function<void(std::optional<std::filesystem::path>)>;
    // Whether a window is there to hold a sheet.
    virtual bool hasWindow() const { return false; }
    // Shows a save panel for WAV files as a sheet on the window, and later
    // calls `answer` on the main queue with the file chosen, or none.
    virtual void chooseSaveFile(const FileSavePanel& panel, FileAnswer answer) {
        (void)panel;
        answer(std::nullopt);
    }
};

// Keeps what was copied; refuses while `refuseCopy` is set.
class RecordingAppPlatform final : public AppPlatform {
public:
    bool copyText(const std::string& text) override {
        if (refuseCopy) return false;
        copied.push_back(text);
        return true;
    }
    // Answers the panels in order; none left: cancelled.
    std::optional<std::string> runFolderPanel(const FolderPanel& panel) override {
        panels.push_back(panel);
        if (folderAnswers.empty()) return std::nullopt;
        auto answer = folderAnswers.front();
        folderAnswers.erase(folderAnswers.begin());
        return answer;
    }
    bool refuseCopy = false;
    std::vector<std::string> copied;

    // Folder panels wait for `answerFolder`; the last one asked is answered.
    void chooseFolder(const FolderPanel& panel, FolderAnswer answer) override {
        folderPanels.push_back(panel);
        pendingFolder = std::move(answer);
    }
    // Answers the open panel; false when none is open.
    bool answerFolder(std::optional<std::filesystem::path> folder) {
        if (!pendingFolder) return false;
        auto answer = std::exchange(pendingFolder, nullptr);
        answer(std::move(folder));
        return true;
    }
    void showInFileViewer(const std::vector<std::filesystem::path>& files) override { shownFiles.push_back(files); }
    void showFolders(const std::vector<std::filesystem::path>& folders) override { shownFolders.push_back(folders); }
    std::vector<std::vector<std::filesystem::path>> shownFolders;
    std::vector<FolderPanel> folderPanels;
    FolderAnswer pendingFolder;
    std::vector<std::vector<std::filesystem::path>> shownFiles;
    std::vector<FolderPanel> panels;
    std::vector<std::optional<std::string>> folderAnswers;

    // Panels and alerts are answered from these lists in order; none left:
    // cancelled or closed. Each request is kept.
    std::optional<std::filesystem::path> runSavePanel(const SavePanel& panel) override {
        savePanels.push_back(panel);
        return next(saveAnswers);
    }
    std::optional<std::filesystem::path> runOpenPanel(const OpenPanel& panel) override {
        openPanels.push_back(panel);
        return next(openAnswers);
    }
    std::optional<std::size_t> runAlert(const AlertRequest& alert) override {
        alerts.push_back(alert);
        return next(alertAnswers);
    }
    void openURL(const std::string& url) override { openedURLs.push_back(url); }
    void terminate() override { ++terminations; }
    std::optional<std::filesystem::path> relaunchableProgram() const override { return relaunchable; }
    bool startRelaunch(const std::filesystem::path& program) override {
        relaunches.push_back(program);
        return relaunchStarts;
    }
    std::vector<SavePanel> savePanels;
    std::vector<OpenPanel> openPanels;
    std::vector<AlertRequest> alerts;
    std::vector<std::optional<std::filesystem::path>> saveAnswers;
    std::vector<std::optional<std::filesystem::path>> openAnswers;
    std::vector<std::optional<std::size_t>> alertAnswers;
    std::vector<std::string> openedURLs;
    int terminations = 0;
    std::optional<std::filesystem::path> relaunchable;
    bool relaunchStarts = true;
    std::vector<std::filesystem::path> relaunches;

    // Save panels wait for `answerSave`; none open without a window.
    bool hasWindow() const override { return window; }
    void chooseSaveFile(const FileSavePanel& panel, FileAnswer answer) override {
        fileSavePanels.push_back(panel);
        pendingSave = std::move(answer);
    }
    bool answerSave(std::optional<std::filesystem::path> file) {
        if (!pendingSave) return false;
        auto answer = std::exchange(pendingSave, nullptr);
        answer(std::move(file));
        return true;
    }
    bool window = true;
    std::vector<FileSavePanel> fileSavePanels;
    FileAnswer pendingSave;

private:
    template <class T>
    static std::optional<T> next(std::vector<std::optional<T>>& answers) {
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

}  // namespace velk
