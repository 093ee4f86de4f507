/*
 * Implements the dialog host by logging alone: each request becomes one string in a shared call
 * list, while alerts, prompts and prompt texts are also kept whole, so a test can check both the
 * order and the content without a window.
 */
#pragma once

#include <string>
#include <vector>

#include "VelkStudio/Coordination/Presentations/RootPresenter.hpp"

namespace velk {

// Records what the presenter asks, in order, for tests.
class RecordingDialogHost final : public DialogHost {
public:
    void openSheet(RootSheet sheet, const std::string& identity) override {
        // The identity is added after a space only when there is one: "openSheet kit", but
        // "openSheet samplePack 3".
        calls.push_back("openSheet " + std::string(toString(sheet)) + (identity.empty() ? "" : " " + identity));
    }
    void closeSheet() override { calls.emplace_back("closeSheet"); }
    void openAlert(const AlertValue& alert) override {
        alerts.push_back(alert);
        calls.push_back("openAlert " + std::string(toString(alert.alert)));
    }
    void closeAlert() override { calls.emplace_back("closeAlert"); }
    void openPrompt(const PromptValue& prompt, const std::string& text) override {
        prompts.push_back(prompt);
        // Pushed together with the prompt, so the same index in both lists belongs to one opening.
        texts.push_back(text);
        calls.push_back("openPrompt " + std::string(toString(prompt.prompt)));
    }
    void closePrompt() override { calls.emplace_back("closePrompt"); }
    std::vector<std::string> calls;
    std::vector<AlertValue> alerts;
    std::vector<PromptValue> prompts;
    std::vector<std::string> texts;
};

}  // namespace velk
