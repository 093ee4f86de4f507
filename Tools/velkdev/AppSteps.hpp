#pragma once

// velkdev app's steps, waits and reports. Each registers from its area's
// own file, so adding one never touches another's file:
//
//   VELKDEV_APP_STEP({.name = "similar", .fields = "\"id\": ID | \"file\": FILE",
//                     .summary = "Find Similar Sounds of a sample, or search by a file's sound",
//                     .run = [](velkdev::AppRun& run, const velkdev::Json& step) { ... },
//                     .shorthand = {.options = "--similar-to ID", .values = {"--similar-to"}, .order = 30,
//                                   .steps = [](const velkdev::Options& options) { ... }}});
//   VELKDEV_APP_REPORT({.name = "search", .summary = "...", .add = [](velkdev::AppRun& run, velkdev::Json& out) {}});
//
// A script is a list of {"wait": NAME}, {"step": NAME, fields...} and
// {"report": [NAME...]} run in order after the library has opened. The
// options of the command line are shorthands: each step turns its own into
// script entries, placed by `order` (the order those options always ran in).

#include <functional>
#include <string>
#include <vector>

#include "Command.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {
class AppModel;
class RunLoopMainQueue;
struct HeadlessModel;
}  // namespace velk

namespace velkdev {

class Options;

// What steps and reports work on while a script runs.
class AppRun {
public:
    virtual ~AppRun() = default;
    virtual velk::AppModel& model() = 0;
    // A coordinator or other part of the model by its type
    // (`run.area<velk::SearchCoordinator>()`); see Core/Area.hpp.
    template <class Part>
    Part& area() {
        return velk::area<Part>(model());
    }
    virtual velk::RunLoopMainQueue& queue() = 0;
    // Runs the queue until `finished` holds; false once the run's time is up.
    virtual bool runUntil(const std::function<bool()>& finished) = 0;
    // The fields the step `name` ran with last; null when it has not run.
    virtual const Json* last(const std::string& name) const = 0;
    // Each status text shown since the model was made, in order.
    virtual const std::vector<std::string>& statusLog() const = 0;
};

// What a step may set up before the model is made.
struct AppSetup {
    velk::HeadlessModel& model;
    velk::RunLoopMainQueue& queue;
};

struct AppShorthand {
    std::string options{};  // for help: "--similar-to ID | --similar-to-file FILE"
    std::vector<std::string> flags{}, values{};  // the option names it reads
    int order = 0;
    // The script entries its options ask for (an array, empty without them).
    std::function<Json(const Options&, const Args&)> steps{};
    // The error when its options come without --wait idle; empty: they need no wait.
    std::string needsIdle{};
    // The library is waited idle before it and let run to quiet after it.
    bool settles = false;
};

struct AppStep {
    std::string name{};
    bool isWait = false;  // written {"wait": name}
    std::string fields{};  // for help
    std::string summary{};
    // One entry of this step on the sweep's fixture (the driver tests' six
    // sounds, ids 1 to 6, and a second folder added as root 2); "{scratch}"
    // stands for a folder of the sweep's own.
    std::string example{};
    // Done once, before the model is made; may be empty.
    std::function<void(const Json& step, AppSetup& setup)> prepare{};
    std::function<void(AppRun& run, const Json& step)> run{};
    AppShorthand shorthand{};
};

struct AppReport {
    std::string name{};
    std::string summary{};
    // The steps it tells about; it adds nothing when none of them ran.
    // Empty: it always adds.
    std::vector<std::string> needs{};
    // Where it stands in a shorthand's output, and whether the options ask for it.
    int order = 0;
    std::function<bool(const Options&)> inShorthand{};
    std::function<void(AppRun& run, Json& out)> add{};
};

void registerAppStep(AppStep step);
void registerAppReport(AppReport report);
// By name, in name order.
const std::vector<AppStep>& appSteps();
const std::vector<AppReport>& appReports();
const AppStep* findAppStep(const std::string& name, bool isWait);
const AppReport* findAppReport(const std::string& name);

// The script the shorthand options ask for, their errors thrown first.
Json shorthandScript(const Options& options, const Args& args);
// Every option name the steps read, to accept them on the command line.
std::vector<std::string> shorthandFlags();
std::vector<std::string> shorthandValues();

// A shorthand's one entry {"step": step, field: read(value)} when `option`
// is given; an empty list otherwise.
Json optionStep(const Options& options, const std::string& option, const std::string& step, const std::string& field,
                const std::function<Json(const std::string&)>& read);

// Makes the model on `queue`, waits for the opening (within the first
// wait's timeout, 600 seconds otherwise) and runs the script; the reports'
// fields in one object.
// `ran`, when given, gets the names of the steps and waits that ran.
Json runAppScript(velk::HeadlessModel& setup, velk::RunLoopMainQueue& queue, const Json& script,
                  std::vector<std::string>* ran = nullptr);
// Every step's example in the order of their shorthands, then every report.
Json sweepScript(const std::string& scratch);

// The steps and reports for `velkdev help app`.
std::string appHelp();

struct AppStepRegistrar {
    explicit AppStepRegistrar(AppStep step) { registerAppStep(std::move(step)); }
};
struct AppReportRegistrar {
    explicit AppReportRegistrar(AppReport report) { registerAppReport(std::move(report)); }
};

}  // namespace velkdev

#define VELKDEV_APP_CONCAT_(a, b) a##b
#define VELKDEV_APP_CONCAT(a, b) VELKDEV_APP_CONCAT_(a, b)
#define VELKDEV_APP_STEP(...) \
    static const ::velkdev::AppStepRegistrar VELKDEV_APP_CONCAT(velkdevAppStep_, __COUNTER__)(::velkdev::AppStep __VA_ARGS__)
#define VELKDEV_APP_REPORT(...)                                                        \
    static const ::velkdev::AppReportRegistrar VELKDEV_APP_CONCAT(velkdevAppReport_, __COUNTER__)( \
            ::velkdev::AppReport __VA_ARGS__)
