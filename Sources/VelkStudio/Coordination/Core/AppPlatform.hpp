#pragma once

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Support/State/Signal.hpp"

namespace velk {

// A system folder panel: folders only, one at a time.
struct FolderPanel {
    std::string prompt;   // the confirming button
    std::string message;
    std::optional<std::string> directory;  // where it opens
    bool canCreateFolders = false;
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

    // Runs a folder panel modally: the chosen folder, none when cancelled.
    // Without a desktop nothing is ever chosen.
    virtual std::optional<std::string> chooseFolder(const FolderPanel& panel) {
        (void)panel;
        return std::nullopt;
    }
    // Emitted each time the application becomes the active one.
    Signal<> didBecomeActive;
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
    std::optional<std::string> chooseFolder(const FolderPanel& panel) override {
        panels.push_back(panel);
        if (folderAnswers.empty()) return std::nullopt;
        auto answer = folderAnswers.front();
        folderAnswers.erase(folderAnswers.begin());
        return answer;
    }
    bool refuseCopy = false;
    std::vector<std::string> copied;
    std::vector<FolderPanel> panels;
    std::vector<std::optional<std::string>> folderAnswers;
};

}  // namespace velk
