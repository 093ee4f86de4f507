#pragma once

#include <functional>
#include <memory>

#include "VelkStudio/Coordination/AppModelOptions.hpp"

class QWidget;

namespace velk {

class AppModel;
struct AppEnvironment;
class LibraryTable;
class Observation;
class MainWindowView;
class QtMainQueue;
class SettingsWindow;

// The application: its model and its four windows. Make it after the
// QApplication, on the GUI thread.
class StudioApp {
public:
    static constexpr int mainMinWidth = 990;
    static constexpr int mainMinHeight = 680;
    static constexpr int defaultWidth = 1200;
    static constexpr int defaultHeight = 760;
    // How long start-up waits for the main window's first paint.
    static constexpr int firstPaintTimeoutMs = 2000;

    explicit StudioApp(AppModelOptions options);
    ~StudioApp();
    StudioApp(const StudioApp&) = delete;
    StudioApp& operator=(const StudioApp&) = delete;

    AppModel& model() { return *model_; }
    // The model and its state objects, as both windows are given them.
    const AppEnvironment& environment() const;
    // Shows the main window (again); start-up runs once it has been drawn.
    void showMainWindow();
    void closeMainWindow();
    void showShortcuts();
    void showAcknowledgements();
    void showAbout();
    void showSettings();

    QWidget* mainWindow() const;
    QWidget* shortcutsWindow() const;
    QWidget* acknowledgementsWindow() const;
    QWidget* aboutWindow() const;
    QWidget* settingsWindow() const;
    SettingsWindow& settings();
    LibraryTable& table();
    // The main window's content: main area, inspector and status bar.
    MainWindowView& mainView();
    // How often the main window's start-up ran.
    int startUps() const { return startUps_; }
    // Work the first view does not need, run once, after the main window's
    // first start-up (its first paint) has opened the library and its list
    // has drawn, so it never delays either; at once after that.
    void afterFirstStartUp(std::function<void()> work);

private:
    struct Windows;
    void startUp();
    void waitForFirstList();

    std::unique_ptr<QtMainQueue> queue_;
    std::shared_ptr<AppModel> model_;
    std::unique_ptr<Windows> windows_;
    int startUps_ = 0;
    std::function<void()> afterFirstStartUp_;
    bool listShown_ = false;
    std::shared_ptr<Observation> listWait_;
    // Gone first: what waits for the list does nothing after the application.
    std::shared_ptr<void> alive_ = std::make_shared<int>(0);
};

}  // namespace velk
