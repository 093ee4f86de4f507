#pragma once

// The X window a test plug-in's editor shows inside the host's: its own X
// connection, a child of the parent window the host gives. Another X client
// sets the plug-in's gain by sending the window a client message.

#include <optional>

namespace velktest {

// The client message that sets the gain: format 32, data.l[0] the gain in
// thousandths.
inline constexpr const char* setGainAtom = "VELK_TEST_SET_GAIN";

class TestPluginWindow {
public:
    TestPluginWindow() = default;
    ~TestPluginWindow() { close(); }
    TestPluginWindow(const TestPluginWindow&) = delete;
    TestPluginWindow& operator=(const TestPluginWindow&) = delete;

    // False without a reachable display (the editor then shows nothing).
    bool open(unsigned long parent, int width, int height);
    bool isOpen() const { return display_ != nullptr; }
    // The X connection's descriptor, -1 when closed.
    int descriptor() const;
    void resize(int width, int height);
    // Reads what the X server sent; the gain the last set message carried.
    std::optional<double> takeEvents();
    void close();

private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long setGain_ = 0;
};

}  // namespace velktest
