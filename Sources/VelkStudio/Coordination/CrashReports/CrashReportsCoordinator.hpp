#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "VelkStudio/Coordination/CrashReports/CrashReportState.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class CrashReportsHost;

// Crash and hang reports of earlier runs: kept when they arrive, offered one
// at a time behind the crash report sheet, and sent, copied into a mail to
// support or dismissed.
class CrashReportsCoordinator {
public:
    // Reports go to `endpoint`; none: the crash-report service. An empty
    // endpoint (a build with no report server) sends nothing: reports are kept.
    explicit CrashReportsCoordinator(CrashReportsHost& host, std::optional<std::string> endpoint = std::nullopt)
        : host_(host), endpoint_(std::move(endpoint)) {}
    CrashReportsCoordinator(const CrashReportsCoordinator&) = delete;
    CrashReportsCoordinator& operator=(const CrashReportsCoordinator&) = delete;

    // The offer the sheet shows, the store and the upload transport.
    CrashReportState& state() { return state_; }
    const CrashReportState& state() const { return state_; }

    // Collection starts once: reports left by ended processes are stored and
    // the first pending one is offered.
    void startCrashReports();
    // Offers the next pending report when none is offered; none left: the
    // label-sharing prompt may follow.
    void offerNextCrashReport();
    // Whether this build has a report server to send to; without one the
    // sheet offers Keep Report in place of Send.
    bool canSendCrashReports() const;
    // Where Keep Report puts reports: "Kept" in the crash-report folder.
    std::optional<std::filesystem::path> keptReportsFolder() const;

    // The crash report sheet's buttons.
    void sendCrashReport();
    void copyCrashReport();
    void dismissCrashReport();
    // Saves the offered report's text in keptReportsFolder() and takes it off offer.
    void keepCrashReport();

private:
    std::string endpoint() const;

    CrashReportsHost& host_;
    std::optional<std::string> endpoint_;
    CrashReportState state_;
    // One look through the pending reports at a time: two could both find a
    // report and the later one offer it again after it was handled.
    bool lookingForOffer_ = false;
    bool lookAgain_ = false;
};

VELK_AREA(CrashReportsCoordinator);

}  // namespace velk
