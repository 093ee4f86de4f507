/*
 * Keeps the tables of script steps and reports, and builds and runs scripts from them.
 * shorthandScript turns options into a script and sweepScript makes one from the steps' examples;
 * these and a script read from a file all go through runAppScript. It checks the entries, lets
 * steps prepare the setup, makes the model, opens the library and walks the entries with one
 * ScriptRun, whose single deadline is shared by the waits. Registration must be over before
 * pointers into the tables are kept, since an insertion can move the entries.
 */
#include "AppSteps.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "Options.hpp"
#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velkdev {

namespace {

constexpr auto pollEvery = std::chrono::milliseconds(5);
constexpr double defaultTimeoutSeconds = 600.0;

std::vector<AppStep>& stepTable() {
    // Built on the first call, so an entry registered during static initialisation finds a live
    // table whatever order the files initialise in.
    static std::vector<AppStep> steps;
    return steps;
}

std::vector<AppReport>& reportTable() {
    static std::vector<AppReport> reports;
    return reports;
}

// Sorted insertion makes the help's order, and the order of entries with equal places, independent
// of which file registers first.
template <class Entry>
void insertByName(std::vector<Entry>& table, Entry entry) {
    const auto at = std::lower_bound(table.begin(), table.end(), entry.name,
                                     [](const Entry& e, const std::string& name) { return e.name < name; });
    table.insert(at, std::move(entry));
}

// What steps and reports see of a run. It borrows the model and queue, which must outlive it, and
// the status handler holds its address, so it must stay where it was built.
class ScriptRun final : public AppRun {
public:
    ScriptRun(velk::AppModel& model, velk::RunLoopMainQueue& queue, std::chrono::steady_clock::time_point deadline)
        : model_(model), queue_(queue), deadline_(deadline) {
        // Each new text of the status line goes to the log.
        const auto& messages = velk::area<velk::MessagesCoordinator>(model);
        // Connected before runAppScript posts the opening, so the log includes the status texts of
        // the opening itself.
        logging_ = messages.statusMessageObserved().changed().connect(
                [this, &messages] { statusLog_.push_back(messages.statusMessage()); });
    }

    velk::AppModel& model() override { return model_; }
    velk::RunLoopMainQueue& queue() override { return queue_; }
    const std::vector<std::string>& statusLog() const override { return statusLog_; }

    bool runUntil(const std::function<bool()>& finished) override {
        bool reached = false;
        std::function<void()> check;
        check = [&] {
            // The condition is tested before the deadline, so one that holds at the last look
            // still counts as reached.
            if (finished()) {
                reached = true;
                queue_.stop();
            } else if (std::chrono::steady_clock::now() > deadline_) {
                queue_.stop();
            } else {
                // The posted copy refers to locals of runUntil. Both ending branches stop the
                // queue without posting again, so no copy is left waiting when run() returns.
                queue_.postAfter(pollEvery, check);
            }
        };
        queue_.post(check);
        queue_.run();
        return reached;
    }

    // Searches from the back, so a step that ran twice gives its latest entry. The pointer leads
    // into done_ and may dangle after the next ran().
    const Json* last(const std::string& name) const override {
        for (auto it = done_.rbegin(); it != done_.rend(); ++it)
            if (it->first == name) return &it->second;
        return nullptr;
    }

    void ran(const std::string& name, const Json& step) { done_.emplace_back(name, step); }

private:
    velk::AppModel& model_;
    velk::RunLoopMainQueue& queue_;
    std::chrono::steady_clock::time_point deadline_;
    std::vector<std::string> statusLog_;
    std::optional<velk::Signal<>::Connection> logging_;
    std::vector<std::pair<std::string, Json>> done_;
};

// {"wait": ...} or {"step": ...}: the registration it names.
const AppStep& stepOf(const Json& entry) {
    // An entry with both keys is taken as a wait.
    const bool isWait = entry.contains("wait");
    const Json& name = isWait ? entry["wait"] : entry["step"];
    if (!name.is_string()) throw std::runtime_error("A script entry names its step or wait as a text: " + entry.dump());
    const AppStep* step = findAppStep(name.get<std::string>(), isWait);
    if (!step)
        throw std::runtime_error(std::string(isWait ? "No wait" : "No step") + " is named " + name.get<std::string>() +
                                 ". See velkdev help app.");
    return *step;
}

const AppReport& reportOf(const Json& name) {
    const AppReport* report = name.is_string() ? findAppReport(name.get<std::string>()) : nullptr;
    if (!report) throw std::runtime_error("No report is named " + name.dump() + ". See velkdev help app.");
    return *report;
}

bool isReportEntry(const Json& entry) { return entry.is_object() && entry.contains("report"); }

// Checks every entry before anything runs, so a typo fails at once.
void checkScript(const Json& script) {
    if (!script.is_array()) throw std::runtime_error("A script is a list of steps.");
    for (const Json& entry : script) {
        if (!entry.is_object()) throw std::runtime_error("A script entry is an object: " + entry.dump());
        if (isReportEntry(entry)) {
            if (!entry["report"].is_array()) throw std::runtime_error("\"report\" takes a list of report names.");
            // Called for the exception it throws on an unknown name; the result is not needed.
            // stepOf below is used in the same way.
            for (const Json& name : entry["report"]) reportOf(name);
        } else {
            stepOf(entry);
        }
    }
}

}  // namespace

void registerAppStep(AppStep step) { insertByName(stepTable(), std::move(step)); }
void registerAppReport(AppReport report) { insertByName(reportTable(), std::move(report)); }
const std::vector<AppStep>& appSteps() { return stepTable(); }
const std::vector<AppReport>& appReports() { return reportTable(); }

// The name alone does not identify an entry, as a wait and a step may share one.
const AppStep* findAppStep(const std::string& name, bool isWait) {
    for (const auto& step : stepTable())
        if (step.name == name && step.isWait == isWait) return &step;
    return nullptr;
}

const AppReport* findAppReport(const std::string& name) {
    for (const auto& report : reportTable())
        if (report.name == name) return &report;
    return nullptr;
}

// Together with shorthandValues this tells the option parser which options stand alone and which
// take a value, so a newly registered step brings its options along.
std::vector<std::string> shorthandFlags() {
    std::vector<std::string> names;
    for (const auto& step : stepTable()) names.insert(names.end(), step.shorthand.flags.begin(), step.shorthand.flags.end());
    return names;
}

std::vector<std::string> shorthandValues() {
    std::vector<std::string> names;
    for (const auto& step : stepTable())
        names.insert(names.end(), step.shorthand.values.begin(), step.shorthand.values.end());
    return names;
}

Json shorthandScript(const Options& options, const Args& args) {
    // Entries with their places; a stable sort keeps a step's own in order.
    std::vector<std::pair<int, Json>> placed;
    for (const auto& step : stepTable()) {
        // A registration without a builder, such as the "open" wait, never enters a shorthand
        // script.
        if (!step.shorthand.steps) continue;
        for (Json& entry : step.shorthand.steps(options, args)) placed.emplace_back(step.shorthand.order, std::move(entry));
    }
    std::vector<std::string> reports;
    std::vector<std::pair<int, std::string>> placedReports;
    // A report without inShorthand is left out here and can still be asked for by a script.
    for (const auto& report : reportTable())
        if (report.inShorthand && report.inShorthand(options)) placedReports.emplace_back(report.order, report.name);
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort(placedReports.begin(), placedReports.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Reports stand where their order falls among the steps; those side by
    // side make one entry.
    Json script = Json::array();
    std::size_t nextReport = 0;
    // Takes the reports not yet placed whose order is at most the given one. With reports at 60,
    // 68 and 69 and no step between them, one call yields a single entry of three names.
    const auto reportsUpTo = [&](int order) {
        Json names = Json::array();
        while (nextReport < placedReports.size() && placedReports[nextReport].first <= order)
            names.push_back(placedReports[nextReport++].second);
        if (!names.empty()) script.push_back(Json{{"report", names}});
    };
    for (auto& [order, entry] : placed) {
        // One less than the step's order, so a report with the same order as a step comes after
        // it: before a step at 19 only reports up to 18 are placed.
        reportsUpTo(order - 1);
        script.push_back(std::move(entry));
    }
    // Places the reports that belong after the last step, or all of them when there are no steps.
    reportsUpTo(std::numeric_limits<int>::max());
    return script;
}

// A helper for the common case of one option standing for one step with one field. The result is
// an empty list when the option is absent, which shorthandScript takes as nothing to add; read
// turns the option's text into the field's JSON value.
Json optionStep(const Options& options, const std::string& option, const std::string& step, const std::string& field,
                const std::function<Json(const std::string&)>& read) {
    Json steps = Json::array();
    if (const auto text = options.value(option)) steps.push_back({{"step", step}, {field, read(*text)}});
    return steps;
}

Json sweepScript(const std::string& scratch) {
    std::vector<const AppStep*> steps;
    for (const auto& step : stepTable()) steps.push_back(&step);
    // Uses the shorthand places for steps without options too, so a step that depends on another's
    // result needs a higher order than that one.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const AppStep* a, const AppStep* b) { return a->shorthand.order < b->shorthand.order; });
    Json script = Json::array();
    for (const AppStep* step : steps) {
        std::string text = step->example;
        // The 9 is the length of "{scratch}". With the scratch directory /tmp/s, "{scratch}/out"
        // becomes "/tmp/s/out".
        for (std::size_t at = text.find("{scratch}"); at != std::string::npos; at = text.find("{scratch}", at))
            text.replace(at, 9, scratch);
        if (text.empty()) throw std::runtime_error("The step " + step->name + " gives no example.");
        script.push_back(Json::parse(text));
    }
    Json names = Json::array();
    for (const auto& report : reportTable()) names.push_back(report.name);
    script.push_back(Json{{"report", names}});
    return script;
}

Json runAppScript(velk::HeadlessModel& setup, velk::RunLoopMainQueue& queue, const Json& script,
                  std::vector<std::string>* ran) {
    checkScript(script);
    AppSetup preparing{setup, queue};
    // Runs before makeModel because the model is built from the setup. It covers each step entry,
    // including those that will be skipped if the library fails.
    for (const Json& entry : script)
        if (!isReportEntry(entry))
            if (const auto& prepare = stepOf(entry).prepare) prepare(entry, preparing);
    // The first wait's timeout bounds the opening too.
    double timeout = defaultTimeoutSeconds;
    // Stops at the first wait whether or not it has a timeout: an "open" without one followed by
    // an "idle" with 300 leaves the limit at 600 seconds.
    for (const Json& entry : script) {
        if (entry.contains("wait") && entry.contains("timeout")) timeout = entry["timeout"].get<double>();
        if (entry.contains("wait")) break;
    }
    const auto started = std::chrono::steady_clock::now();
    // The cast is required, since fractional seconds do not convert implicitly to the clock's
    // whole ticks.
    const auto deadline = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                            std::chrono::duration<double>(timeout));
    const auto model = setup.makeModel(queue);
    ScriptRun run(*model, queue, deadline);
    // Posted rather than called, so the opening starts on the running queue, once runUntil below
    // sets it going.
    queue.post([&] { velk::area<velk::LibraryOpeningCoordinator>(*model).bootstrap(); });
    if (!run.runUntil([&] { return velk::HeadlessModel::isWritable(*model); }))
        throw std::runtime_error("The library did not become idle in time.");
    Json result = Json::object();
    for (const Json& entry : script) {
        if (isReportEntry(entry)) {
            for (const Json& name : entry["report"]) {
                const AppReport& report = reportOf(name);
                // A report with needs is passed over silently unless one of the named steps has
                // run, so asking for it in a script is harmless when its subject never came up.
                const bool told = report.needs.empty() ||
                                  std::any_of(report.needs.begin(), report.needs.end(),
                                              [&](const std::string& step) { return run.last(step) != nullptr; });
                if (told) report.add(run, result);
            }
            continue;
        }
        // A library that failed to open is only reported on.
        if (velk::area<velk::LibraryDataCoordinator>(*model).libraryPhase().isFailed()) continue;
        const AppStep& step = stepOf(entry);
        step.run(run, entry);
        // Recorded only after the step has returned; a step that throws ends the whole run.
        run.ran(step.name, entry);
        if (ran) ran->push_back(step.name);
    }
    return result;
}

std::string appHelp() {
    std::ostringstream out;
    out << "A script (--script STEPS.json) is a list of entries run in order once the library is open:\n"
           "  {\"wait\": NAME, \"timeout\": SECONDS}  {\"step\": NAME, fields...}  {\"report\": [NAME, ...]}\n"
           "The reports' fields make one JSON object; a report on steps (hidden, search, editor, ...) adds\n"
           "nothing unless one of them ran. Without a script the options below ask for the same steps and\n"
           "reports they always did.\n\nwaits:\n";
    // The table is walked once for waits and once for steps, each time in name order. A step with
    // shorthand options gets a second line with an empty head under its own.
    const auto line = [&](const std::string& head, const std::string& text) { out << helpLine(head, text); };
    for (const auto& step : stepTable()) {
        if (!step.isWait) continue;
        line(step.name + (step.fields.empty() ? "" : " {" + step.fields + "}"), step.summary);
        if (!step.shorthand.options.empty()) line("", "shorthand: " + step.shorthand.options);
    }
    out << "\nsteps:\n";
    for (const auto& step : stepTable()) {
        if (step.isWait) continue;
        line(step.name + (step.fields.empty() ? "" : " {" + step.fields + "}"), step.summary);
        if (!step.shorthand.options.empty()) line("", "shorthand: " + step.shorthand.options);
    }
    out << "\nreports:\n";
    for (const auto& report : reportTable()) line(report.name, report.summary);
    return out.str();
}

}  // namespace velkdev
