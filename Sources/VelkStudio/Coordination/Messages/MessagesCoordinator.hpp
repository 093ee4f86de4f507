#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class MessagesHost;

// The status line and the error road: the sentence the user reads, and for
// errors the detail they can copy for support.
class MessagesCoordinator {
public:
    explicit MessagesCoordinator(MessagesHost& host) : host_(host) {}
    MessagesCoordinator(const MessagesCoordinator&) = delete;
    MessagesCoordinator& operator=(const MessagesCoordinator&) = delete;

    VELK_OBSERVED_LIST()
    VELK_OBSERVED_FIELD(std::string, statusMessage, setStatusMessage)

public:
    const std::optional<std::string>& errorMessage() const { return errorMessage_.get(); }
    const Observed<std::optional<std::string>>& errorMessageObserved() const { return errorMessage_; }
    // A different sentence (or none) drops the detail.
    void setErrorMessage(std::optional<std::string> message);

private:
    Observed<std::optional<std::string>> errorMessage_;
    [[no_unique_address]] ObservedList::Registration errorMessageEntry_{observedList_, "errorMessage", errorMessage_};

public:
    VELK_OBSERVED_FIELD(std::optional<std::string>, errorDetail, setErrorDetail)

    // A thrown error under a user sentence: logged, shown, and its detail
    // built from the error and the recent log (paths and file names
    // redacted).
    void show(const std::exception& error, const std::string& message);
    // A failure without an error worth showing: the sentence, no detail.
    void showFailure(const std::string& sentence);
    // Put the redacted diagnostics, or the current error's detail redacted
    // with the user's names, on the clipboard; the outcome arrives later in
    // the status line or the error alert.
    void copyDiagnostics();
    void copyErrorDetails();

private:
    void finishCopy(const std::string& text, const std::string& copiedMessage);

    MessagesHost& host_;
};

VELK_AREA(MessagesCoordinator);

}  // namespace velk
