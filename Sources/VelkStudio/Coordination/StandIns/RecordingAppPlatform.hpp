/*
 * Plays the desktop for a model that runs without one: requests are written to public lists, and
 * answers come from what the test has scripted. Panels come in two kinds. The run... methods
 * answer at once, taking the front entry of their answer list, while chooseFolder and
 * chooseSaveFile park the callback until the test calls answerFolder or answerSave. Simple
 * switches such as `linksOpen` or `relaunchStarts` set the result of the remaining requests, and
 * recording happens whether or not that result is a success, except for a refused copy.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelkStudio/Composition/AppPlatform.hpp"

namespace velk {

// Keeps what was copied; refuses while `refuseCopy` is set.
class RecordingAppPlatform final : public AppPlatform {
public:
    bool copyText(const std::string& text) override {
        // A refused copy leaves no trace in `copied`, so the list holds only text that the caller
        // was told had been copied.
        if (refuseCopy) return false;
        copied.push_back(text);
        return true;
    }
    // Answers the panels in order; none left: cancelled.
    std::optional<std::string> runFolderPanel(const FolderPanel& panel) override {
        // Recorded before the answer is looked up, so a panel that ends up cancelled still shows
        // in `panels`.
        panels.push_back(panel);
        if (folderAnswers.empty()) return std::nullopt;
        auto answer = folderAnswers.front();
        folderAnswers.erase(folderAnswers.begin());
        return answer;
    }
    // The Music folder the panels fall back to; none: the desktop's.
    std::filesystem::path musicFolder() const override { return music ? *music : AppPlatform::musicFolder(); }
    std::optional<std::filesystem::path> music;
    bool refuseCopy = false;
    std::vector<std::string> copied;

    // Ejects nothing: keeps the folder and answers with `ejectFailure`.
    void ejectDrive(const std::filesystem::path& mountFolder, EjectAnswer answer) override {
        // The answer runs before this method returns, not later from a queue. The folder is kept
        // first, so a callback that looks at `ejected` already finds it.
        ejected.push_back(mountFolder);
        answer(ejectFailure);
    }
    std::vector<std::filesystem::path> ejected;
    // Handed to the callback unchanged; while unset, the callback gets an empty optional.
    std::optional<std::string> ejectFailure;

    // Folder panels wait for `answerFolder`; the last one asked is answered.
    void chooseFolder(const FolderPanel& panel, FolderAnswer answer) override {
        folderPanels.push_back(panel);
        // Holds one callback only. A second request before answerFolder replaces the first, whose
        // callback is then never run, though both panels stay in `folderPanels`.
        pendingFolder = std::move(answer);
    }
    // Answers the open panel; false when none is open.
    bool answerFolder(std::optional<std::filesystem::path> folder) {
        if (!pendingFolder) return false;
        // The slot is emptied before the callback runs, so a callback that asks for another folder
        // can park its own answer. Clearing afterwards would wipe out that new request.
        auto answer = std::exchange(pendingFolder, nullptr);
        // An empty `folder` is passed on as well and still counts as an answer: the method returns
        // true, and the panel is no longer pending.
        answer(std::move(folder));
        return true;
    }
    void showInFileViewer(const std::vector<std::filesystem::path>& files) override { shownFiles.push_back(files); }
    void revealFiles(const std::vector<std::filesystem::path>& files, RevealAnswer answer) override {
        // Shares its list with showInFileViewer, so `shownFiles` alone does not tell which of the
        // two was called.
        shownFiles.push_back(files);
        // The callback is optional here; an empty one is skipped and the request is still
        // recorded.
        if (answer) answer(fileManagerAnswers);
    }
    bool fileManagerAnswers = true;
    void showSettingsWindow() override { ++settingsWindowsShown; }
    int settingsWindowsShown = 0;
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
        // An answer list may hold empty entries to cancel in the middle of a run: with a path, an
        // empty entry and a second path, the first call gets the first path, the second is
        // cancelled, the third gets the second path and a fourth is cancelled again.
        return next(saveAnswers);
    }
    std::optional<std::filesystem::path> runOpenPanel(const OpenPanel& panel) override {
        openPanels.push_back(panel);
        return next(openAnswers);
    }
    std::optional<std::filesystem::path> runImagePanel(const ImagePanel& panel) override {
        imagePanels.push_back(panel);
        return next(imageAnswers);
    }
    std::optional<MidiFileChoice> runMidiFilePanel(const MidiFilePanel& panel) override {
        midiPanels.push_back(panel);
        return next(midiAnswers);
    }
    std::optional<std::size_t> runAlert(const AlertRequest& alert) override {
        alerts.push_back(alert);
        // Index 0 is a real choice and differs from the empty optional of a closed alert, so test
        // the result for presence, not for being nonzero.
        return next(alertAnswers);
    }
    void openURL(const std::string& url) override { openedURLs.push_back(url); }
    bool openLink(const std::string& url) override {
        // Kept even when `linksOpen` makes the call fail, and in the same list as openURL.
        openedURLs.push_back(url);
        return linksOpen;
    }
    bool linksOpen = true;
    // Only counts; the call returns and the process goes on, so code after a terminate request
    // does run here.
    void terminate() override { ++terminations; }
    std::optional<std::filesystem::path> relaunchableProgram() const override { return relaunchable; }
    bool startRelaunch(const std::filesystem::path& program) override {
        // The attempt is kept whatever `relaunchStarts` answers, so a failed start can be told
        // from one never tried.
        relaunches.push_back(program);
        return relaunchStarts;
    }
    std::vector<SavePanel> savePanels;
    std::vector<OpenPanel> openPanels;
    std::vector<AlertRequest> alerts;
    std::vector<std::optional<std::filesystem::path>> saveAnswers;
    std::vector<std::optional<std::filesystem::path>> openAnswers;
    std::vector<ImagePanel> imagePanels;
    std::vector<std::optional<std::filesystem::path>> imageAnswers;
    std::vector<std::optional<std::size_t>> alertAnswers;
    std::vector<MidiFilePanel> midiPanels;
    std::vector<std::optional<MidiFileChoice>> midiAnswers;
    std::vector<std::string> openedURLs;
    int terminations = 0;
    std::optional<std::filesystem::path> relaunchable;
    bool relaunchStarts = true;
    std::vector<std::filesystem::path> relaunches;

    // Save panels wait for `answerSave`; none open without a window.
    bool hasWindow() const override { return window; }
    // Stands for a window-modal dialog over one of the windows.
    bool sheetOpen = false;
    bool anotherSheetIsOpen() const override { return sheetOpen; }
    // The application in front or behind another.
    bool active = true;
    bool isActive() const override { return active; }
    void chooseSaveFile(const FileSavePanel& panel, FileAnswer answer) override {
        fileSavePanels.push_back(panel);
        pendingSave = std::move(answer);
    }
    bool answerSave(std::optional<std::filesystem::path> file) {
        if (!pendingSave) return false;
        // Emptied before the call for the same reason as in answerFolder: the callback may open
        // the next save panel.
        auto answer = std::exchange(pendingSave, nullptr);
        answer(std::move(file));
        return true;
    }
    bool window = true;
    std::vector<FileSavePanel> fileSavePanels;
    FileAnswer pendingSave;

private:
    // Takes the front answer off a list. An exhausted list and a scripted empty entry give the
    // same result, so a caller cannot tell them apart; the request lists show how many were asked.
    template <class T>
    static std::optional<T> next(std::vector<std::optional<T>>& answers) {
        if (answers.empty()) return std::nullopt;
        // A copy, not a reference, because the erase below destroys the front element.
        auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

}  // namespace velk
