#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "VelkStudio/Composition/AppPlatform.hpp"

class QObject;

namespace velk {

// The desktop through Qt: the application's clipboard, its activation and
// quitting, folder panels and the file manager. Make it after the QApplication.
class QtAppPlatform final : public AppPlatform {
public:
    // The title of folder panels, whose message stands inside them.
    static constexpr std::string_view folderPanelTitle = "Choose a Folder";

    QtAppPlatform();
    ~QtAppPlatform() override;
    bool copyText(const std::string& text) override;
    // A window-modal QFileDialog on the main window.
    void chooseFolder(const FolderPanel& panel, FolderAnswer answer) override;
    // The freedesktop file manager's ShowItems over the session bus.
    void showInFileViewer(const std::vector<std::filesystem::path>& files) override;
    void revealFiles(const std::vector<std::filesystem::path>& files, RevealAnswer answer) override;
    void showSettingsWindow() override {
        if (showSettings) showSettings();
    }
    // The application's settings window, set once the windows are made.
    std::function<void()> showSettings;
    void showFolders(const std::vector<std::filesystem::path>& folders) override;
    std::optional<std::string> runFolderPanel(const FolderPanel& panel) override;
    std::filesystem::path musicFolder() const override;
    std::optional<std::filesystem::path> runSavePanel(const SavePanel& panel) override;
    std::optional<std::filesystem::path> runOpenPanel(const OpenPanel& panel) override;
    // A QFileDialog for one file of the image kinds covers are made from.
    std::optional<std::filesystem::path> runImagePanel(const ImagePanel& panel) override;
    std::optional<MidiFileChoice> runMidiFilePanel(const MidiFilePanel& panel) override;
    // A QMessageBox on the main window.
    std::optional<std::size_t> runAlert(const AlertRequest& alert) override;
    // QDesktopServices: the default browser or mail program.
    void openURL(const std::string& url) override;
    bool openLink(const std::string& url) override;
    // GeoClue2 on the system bus.
    std::unique_ptr<LocationService> locationService() override;
    // Quits once the event loop takes it up, through aboutToQuit.
    void terminate() override;
    std::optional<std::filesystem::path> relaunchableProgram() const override;
    bool hasWindow() const override;
    bool anotherSheetIsOpen() const override;
    bool isActive() const override;
    // A window-modal QFileDialog for WAV files on the main window.
    void chooseSaveFile(const FileSavePanel& panel, FileAnswer answer) override;
    // A QMenu popped up at the pointer; the answer comes once it has closed.
    void popUpMenu(const std::vector<std::string>& titles, MenuAnswer answer) override;
    // UDisks2 over the system bus (UDisksEject.cpp).
    void ejectDrive(const std::filesystem::path& mountFolder, EjectAnswer answer) override;

private:
    std::unique_ptr<QObject> quitContext_;  // ends the quit connection with the platform
    // The folder of what the last confirmed panel chose: where the next one
    // opens when its caller names none (the home folder before any).
    std::shared_ptr<std::string> lastFolder_ = std::make_shared<std::string>();
};

}  // namespace velk
