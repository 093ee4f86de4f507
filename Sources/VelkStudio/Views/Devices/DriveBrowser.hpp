#pragma once

#include <string>
#include <vector>

#include "VelkStudio/Composition/Devices/DriveBrowserValues.hpp"
#include "VelkStudio/Views/ViewFactory.hpp"

class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;

// The main area while a sampler drive's area is selected in the sidebar:
// a set's banks, or a Pool browser whose header row (where in the Pool,
// on which drive, "Send Samples…") sits over the library table. The table
// is the window's own: the main window lends it while a Pool shows.
class DriveBrowser {
public:
    // The view, named "driveBrowser", owned by `parent`.
    static QWidget* make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
    static DriveBrowser* of(QWidget* widget);
    virtual ~DriveBrowser() = default;

    // What it shows now; none without a drive selection.
    virtual std::optional<DriveBrowserRoute> route() const = 0;
    // The header row's texts, leading to trailing (the Pool browser only).
    virtual std::vector<std::string> headerTexts() const = 0;
    // Whether the table belongs under the header now, and taking it there.
    virtual bool wantsTable() const = 0;
    virtual void hostTable(QWidget* table) = 0;
    virtual void renderNow() = 0;
    // "Send Samples…", as a click does.
    virtual void pressSend() = 0;
};

namespace ViewKinds {
inline constexpr ViewKind driveBrowser{"driveBrowser"};
}  // namespace ViewKinds

}  // namespace velk
