// velkdev crash-reports --library DATA_DIR: hands the reports that ended
// processes left to the library's crash-report store, as a start of the
// application does, then prints each pending report that can be offered:
// {"id", "kind", "whatHappened"}. Nothing is marked handled, so a second
// run prints the same reports and stores nothing twice.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/App/Diagnostics/CrashCapture.hpp"
#include "VelkCore/Features/App/Diagnostics/CrashReport.hpp"
#include "VelkCore/Features/App/Diagnostics/PrivacyRedactor.hpp"
#include "VelkStudio/Coordination/CrashReports/CrashReportState.hpp"

namespace {

std::string whatHappened(const std::string& text) {
    constexpr std::string_view label = "What happened: ";
    const auto start = text.find(label);
    if (start == std::string::npos) return {};
    const auto end = text.find('\n', start);
    return text.substr(start + label.size(), end == std::string::npos ? std::string::npos : end - start - label.size());
}

int runCrashReports(const velkdev::Args& args) {
    try {
        const velkdev::Options options(args, {}, {"--library"});
        const std::filesystem::path data = options.required("--library");
        const auto store = velk::CrashReportStore::standard(data);
        velk::CrashReportCollector collector(*store, nullptr);
        std::vector<std::string> payloads;
        velk::CrashCapture::collect(store->directory() / "Incoming",
                                    [&](const std::string& payload) { payloads.push_back(payload); });
        collector.didReceive(payloads);
        const auto system = velk::SystemDescription::current();
        const auto terms = velk::PrivacyRedactor::personalTerms();
        for (const auto& pending : store->pending()) {
            const auto report = velk::CrashReport::make(pending.payload, system, terms);
            if (!report) continue;
            velkdev::printLine(velkdev::Json{{"id", pending.id},
                                             {"kind", std::string(velk::toString(report->kind))},
                                             {"whatHappened", whatHappened(report->text)}});
        }
        return 0;
    } catch (const std::exception& error) {
        velkdev::printLine(velkdev::Json{{"error", error.what()}});
        return 1;
    }
}

VELKDEV_COMMAND("crash-reports", "--library DATA_DIR",
                "store the crash and hang reports ended processes left, then print each pending report: id, kind, "
                "whatHappened",
                runCrashReports);

}  // namespace
