#pragma once

#include <string>
#include <vector>

#include "VelkCore/Support/State/Signal.hpp"

namespace velk {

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
};

// Keeps what was copied; refuses while `refuseCopy` is set.
class RecordingAppPlatform final : public AppPlatform {
public:
    bool copyText(const std::string& text) override {
        if (refuseCopy) return false;
        copied.push_back(text);
        return true;
    }
    bool refuseCopy = false;
    std::vector<std::string> copied;
};

}  // namespace velk
