#pragma once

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

// A system save panel for one WAV file.
struct SavePanel {
    std::string name;                      // the suggested file name
    std::optional<std::string> directory;  // where it opens; none: the desktop's choice
    bool canCreateFolders = true;
    bool operator==(const SavePanel&) const = default;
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

    // Runs a folder panel modally (the folder flows wait for it): the chosen folder, none when cancelled.
    // Without a desktop nothing is ever chosen.
    virtual std::optional<std::string> runFolderPanel(const FolderPanel& panel) {
        (void)panel;
        return std::nullopt;
    }
    // Emitted each time the application becomes the active one.
    Signal<> didBecomeActive;

    // ---- Save panels (loop export) --------------------------------------

    using FileAnswer = std::function<void(std::optional<std::filesystem::path>)>;
    // Whether a window is there to hold a sheet.
    virtual bool hasWindow() const { return false; }
    // Shows a save panel for WAV files as a sheet on the window, and later
    // calls `answer` on the main queue with the file chosen, or none.
    virtual void chooseSaveFile(const SavePanel& panel, FileAnswer answer) {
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
    std::vector<FolderPanel> folderPanels;
    FolderAnswer pendingFolder;
    std::vector<std::vector<std::filesystem::path>> shownFiles;
    std::vector<FolderPanel> panels;
    std::vector<std::optional<std::string>> folderAnswers;

    // Save panels wait for `answerSave`; none open without a window.
    bool hasWindow() const override { return window; }
    void chooseSaveFile(const SavePanel& panel, FileAnswer answer) override {
        savePanels.push_back(panel);
        pendingSave = std::move(answer);
    }
    bool answerSave(std::optional<std::filesystem::path> file) {
        if (!pendingSave) return false;
        auto answer = std::exchange(pendingSave, nullptr);
        answer(std::move(file));
        return true;
    }
    bool window = true;
    std::vector<SavePanel> savePanels;
    FileAnswer pendingSave;
};

}  // namespace velk
