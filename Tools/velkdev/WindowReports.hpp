#pragma once

// velkdev window's reports: each registers from its view's own file, so
// adding one never touches another's file:
//
//   VELKDEV_WINDOW_REPORT({.name = "toolbar", .summary = "toolbar: {layout, items, ...}", .order = 50,
//                          .add = [](velkdev::WindowLook& look, velkdev::Json& out) { ... }});
//
// Once the list is shown, the acts of every report run (the options they
// read given or not), in `actOrder`; then the reports asked for with
// --report (all of them by default, in `order`) add their fields.

#include <functional>
#include <string>
#include <vector>

#include "Command.hpp"

class QWidget;

namespace velk {
class StudioApp;
}

namespace velkdev {

class Options;

// What a report looks at.
struct WindowLook {
    velk::StudioApp& app;
    QWidget* window;
    const Options& options;
    // What an act kept for its report to add later.
    Json& kept;
};

struct WindowReport {
    std::string name{};
    std::string summary{};
    std::string usage{};                 // for help: its options
    std::vector<std::string> values{};  // the options it reads
    // Flags that ask for this report alone: given one, `alone` answers
    // without opening the window (a report of fixed values).
    std::vector<std::string> flags{};
    std::function<Json(const Options&)> alone{};
    int order = 0;
    // Done before any report is read; may be empty.
    int actOrder = 0;
    std::function<void(WindowLook&)> act{};
    std::function<void(WindowLook&, Json& out)> add{};
};

void registerWindowReport(WindowReport report);
// In `order`.
const std::vector<WindowReport>& windowReports();
const WindowReport* findWindowReport(const std::string& name);
// The reports and their options for `velkdev help window`.
std::string windowHelp();

struct WindowReportRegistrar {
    explicit WindowReportRegistrar(WindowReport report) { registerWindowReport(std::move(report)); }
};

}  // namespace velkdev

#define VELKDEV_WINDOW_REPORT_CONCAT_(a, b) a##b
#define VELKDEV_WINDOW_REPORT_CONCAT(a, b) VELKDEV_WINDOW_REPORT_CONCAT_(a, b)
#define VELKDEV_WINDOW_REPORT(...)                                                                     \
    static const ::velkdev::WindowReportRegistrar VELKDEV_WINDOW_REPORT_CONCAT(velkdevWindowReport_, \
                                                                               __COUNTER__)(::velkdev::WindowReport __VA_ARGS__)
