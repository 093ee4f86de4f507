/*
 * Sends one report as a plain-text POST and turns each way it can fail into a CrashReportError
 * with a sentence for the user. The size is checked first, then the transport runs, and the status
 * of its answer decides between returning and throwing. One call makes one attempt and keeps no
 * state.
 */
#include "VelkCore/Features/App/Diagnostics/CrashReportUpload.hpp"

#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Network/HTTPAnswer.hpp"

namespace velk {

// The one factory here that passes a status on; the other errors keep the default 0.
CrashReportError CrashReportError::rejected(std::int64_t status) {
    return CrashReportError(Kind::rejected,
                            "The report server refused the report (error " + std::to_string(status) +
                                "). Use Copy Report and email it instead.",
                            status);
}

CrashReportError CrashReportError::tooLarge() {
    return CrashReportError(Kind::tooLarge, "The report is too large to send. Use Copy Report and email it instead.");
}

CrashReportError CrashReportError::busy() {
    return CrashReportError(
        Kind::busy,
        "The report server has had too many reports from your network. Try again in an hour, or use Copy Report.");
}

CrashReportError CrashReportError::unreachable() {
    return CrashReportError(Kind::unreachable,
                            "The report server could not be reached. Check your connection, or use Copy Report.");
}

void CrashReportUploader::send(const CrashReport& report, std::string_view appVersion, const std::string& endpoint,
                               HTTPTransport& transport) {
    // Exactly 65,536 bytes still pass.
    if (report.text.size() > CrashReport::maximumBytes) throw CrashReportError::tooLarge();
    HTTPRequest request;
    request.url = endpoint;
    request.method = "POST";
    request.body = report.text;
    request.totalTimeout = std::chrono::seconds(timeoutSeconds);
    request.idleTimeout = std::chrono::seconds(timeoutSeconds);
    request.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                       {"User-Agent", "Tessmere/" + std::string(appVersion)},
                       {"X-Product", "tessmere"}};
    HTTPAnswer answer;  // the body is not kept
    try {
        // Any standard exception from the transport counts as unreachable; its own message is
        // neither logged nor passed on.
        transport.perform(request, answer, nullptr);
    } catch (const std::exception&) {
        Log::crashReports().error("Sending a report failed: the server could not be reached");
        throw CrashReportError::unreachable();
    }
    // Any other status is a failure, a redirect such as 302 included.
    if (answer.status() >= 200 && answer.status() <= 299) {
        Log::crashReports().info("Sent a " + std::string(toString(report.kind)) + " report: HTTP " +
                                 std::to_string(answer.status()));
        return;
    }
    Log::crashReports().error("Upload failed: HTTP " + std::to_string(answer.status()));
    // 429 and 413 have sentences of their own because the user can act on them; the rest, such as
    // 500, show their number.
    if (answer.status() == 429) throw CrashReportError::busy();
    if (answer.status() == 413) throw CrashReportError::tooLarge();
    throw CrashReportError::rejected(answer.status());
}

}  // namespace velk
