#pragma once

#include <memory>

#include "VelkStudio/Coordination/Core/AppPlatform.hpp"

class QObject;

namespace velk {

// The desktop through Qt: the application's clipboard, its activation and
// quitting, folder panels and the file manager. Make it after the QApplication.
class QtAppPlatform final : public AppPlatform {
public:
    QtAppPlatform();
    ~QtAppPlatform() override;
    bool copyText(const std::string& text) override;
    // A window-modal QFileDialog on the main window.
    void chooseFolder(const FolderPanel& panel, FolderAnswer answer) override;
    // The freedesktop file manager's ShowItems over the session bus.
    void showInFileViewer(const std::vector<std::filesystem::path>& files) override;
    std::optional<std::string> runFolderPanel(const FolderPanel& panel) override;
    bool hasWindow() const override;
    // A window-modal QFileDialog for WAV files on the main window.
    void chooseSaveFile(const SavePanel& panel, FileAnswer answer) override;

private:
    std::unique_ptr<QObject> quitContext_;  // ends the quit connection with the platform
};

}  // namespace velk
