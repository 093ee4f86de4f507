/*
 * Keeps one process-wide table of reports, sorted on insertion, from which lookups and the help
 * text are read.
 */
#include "WindowReports.hpp"

#include <algorithm>
#include <sstream>

namespace velkdev {

namespace {

// A function-local static is built on first use, so registrars running during static
// initialisation in other files find it ready.
std::vector<WindowReport>& windowReportTable() {
    static std::vector<WindowReport> reports;
    return reports;
}

}  // namespace

void registerWindowReport(WindowReport report) {
    auto& table = windowReportTable();
    // upper_bound places equal orders after those present: 30 added to 10, 30, 50 becomes the
    // third entry.
    const auto at = std::upper_bound(table.begin(), table.end(), report.order,
                                     [](int order, const WindowReport& r) { return order < r.order; });
    table.insert(at, std::move(report));
}

const std::vector<WindowReport>& windowReports() { return windowReportTable(); }

// The pointer goes into the vector, so a later registration can invalidate it.
const WindowReport* findWindowReport(const std::string& name) {
    for (const auto& report : windowReportTable())
        if (report.name == name) return &report;
    return nullptr;
}

std::string windowHelp() {
    std::ostringstream out;
    out << "reports (--report NAME,...; all of them, in this order, without it):\n";
    for (const auto& report : windowReportTable()) {
        out << helpLine(report.name + (report.usage.empty() ? "" : " (" + report.usage + ")"), report.summary);
    }
    out << "\nvelkdev states --list names the states --state opens.\n";
    return out.str();
}

}  // namespace velkdev
