#pragma once

// The main window's root presentations: which sheet, alert or prompt shows,
// what the user's dismissal writes, and what runs once a sheet has gone.
// Free of the toolkit: the window's dialogs implement `DialogHost`, tests
// use `RecordingDialogHost`.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Window/RootPresentationValues.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"

namespace velk {

class AppModel;
class MainQueue;
struct AppEnvironment;

// Each root sheet's binding: the value that presents it, the write a
// dismissal performs and the call once it has gone.
namespace RootSheets {
// What the sheet shows while its value is set: the identity of its item
// (a prompt's id, a collection id, a crash report's id), "" for a flag.
// None while the value is clear.
std::optional<std::string> presented(RootSheet sheet, const AppEnvironment& environment);
// The sheet's presentation binding written: false is the dismissal's write;
// true sets a plain flag and is ignored by every other kind.
void write(RootSheet sheet, bool value, const AppEnvironment& environment);
// Runs after the sheet has gone, however it was closed.
void afterGone(RootSheet sheet, const AppEnvironment& environment);
// Whether Escape and the window's close may dismiss it now (the locate
// sheet refuses while a relocation is applied, the crash report sheet while
// its report is being sent).
bool dismissible(RootSheet sheet, const AppEnvironment& environment);
}  // namespace RootSheets

// The locate sheet's controls, performed on the model.
void perform(const LocateAction& action, AppModel& model);

// The window's side of the presenter: each call opens, refreshes or closes
// one dialog. A dialog never closes by itself: Escape, the window's close
// and button presses are handed to the presenter, which closes the dialog
// once the value behind it is clear.
class DialogHost {
public:
    virtual ~DialogHost() = default;
    // Builds the sheet's view for the item and opens it window-modal.
    virtual void openSheet(RootSheet sheet, const std::string& identity) = 0;
    virtual void closeSheet() = 0;
    // Opens the alert above any sheet, or shows new texts in the open one.
    virtual void openAlert(const AlertValue& alert) = 0;
    virtual void closeAlert() = 0;
    // Opens the prompt with `text` in its field, or refreshes the open one.
    virtual void openPrompt(const PromptValue& prompt, const std::string& text) = 0;
    virtual void closePrompt() = 0;
};

// Opens what the model's values ask for and follows them once per
// main-queue turn. One sheet at a time; one alert or prompt at a time,
// above the sheet.
class RootPresenter {
public:
    RootPresenter(const AppEnvironment& environment, MainQueue& queue, DialogHost& host);
    ~RootPresenter();
    RootPresenter(const RootPresenter&) = delete;
    RootPresenter& operator=(const RootPresenter&) = delete;

    // Reads the values now and opens, refreshes or closes dialogs to match.
    void refresh();

    // ---- What the dialogs report.
    // Escape or the window's close on the sheet: the dismissal's write.
    void sheetDismissed();
    // A button of the alert on show, by index; a replaced request is shown
    // first and the press does nothing.
    void alertButton(std::size_t index);
    // Escape or the window's close on the alert: its value is cleared.
    void alertDismissed();
    void promptButton(std::size_t index);
    void promptDismissed();
    // Every edit of the prompt's text field.
    void promptTextEdited(std::string text);

    // ---- What is on show.
    std::optional<RootSheet> sheet() const;
    const std::string& sheetIdentity() const;
    const std::optional<AlertValue>& alert() const;
    const std::optional<PromptValue>& prompt() const;
    const std::string& promptText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velk
