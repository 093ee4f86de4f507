#pragma once

// The dialogs the main window presents at its root: sheets as window-modal
// QDialogs, alerts as plain-text QMessageBoxes and prompts as small dialogs,
// all opened with open(), never exec(). They follow a RootPresenter.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Coordination/Presentations/RootPresenter.hpp"

class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;

class RootDialogs final : public DialogHost {
public:
    // What is shown on top, as `velkdev window` reports it: kind "sheet",
    // "alert" or "prompt", the title, the other texts and the buttons.
    struct Presented {
        std::string kind;
        std::string title;
        std::vector<std::string> texts;
        std::vector<std::string> buttons;
    };

    // Makes the dialogs of `window`, owned by it, and shows what the model
    // asks for from now on.
    static RootDialogs& attach(const AppEnvironment& environment, MainQueue& queue, QWidget* window);
    // The dialogs attached to `window`; none when none are.
    static RootDialogs* of(QWidget* window);

    RootDialogs(const AppEnvironment& environment, MainQueue& queue, QWidget* window);
    ~RootDialogs() override;

    RootPresenter& presenter() { return presenter_; }
    std::optional<Presented> presented() const;
    // The dialogs on show; none when closed.
    QWidget* sheetDialog() const;
    QWidget* alertDialog() const;
    QWidget* promptDialog() const;

    void openSheet(RootSheet sheet, const std::string& identity) override;
    void closeSheet() override;
    void openAlert(const AlertValue& alert) override;
    void closeAlert() override;
    void openPrompt(const PromptValue& prompt, const std::string& text) override;
    void closePrompt() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    RootPresenter presenter_;
};

}  // namespace velk
