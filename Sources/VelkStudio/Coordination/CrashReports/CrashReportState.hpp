#pragma once

#include <functional>
#include <memory>
#include <string>

#include "VelkCore/Features/App/Diagnostics/CrashReport.hpp"
#include "VelkCore/Features/App/Diagnostics/CrashReportUpload.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

class HTTPTransport;

// A pending report and the text made of it, identified by the payload's id.
struct CrashReportOffer {
    PendingCrashReport pending;
    CrashReport report;

    const std::string& id() const { return pending.id; }
    bool operator==(const CrashReportOffer&) const = default;
};

// Receives the payloads of crashes and hangs of earlier runs and keeps the
// new ones in the store; `received` (callable from any thread) is told
// when at least one was new.
class CrashReportCollector {
public:
    CrashReportCollector(CrashReportStore& store, std::function<void()> received)
        : store_(store), received_(std::move(received)) {}
    // Returns how many payloads were stored.
    std::size_t didReceive(const std::vector<std::string>& payloads);

private:
    CrashReportStore& store_;
    std::function<void()> received_;
};

// The crash-report offer behind its sheet, one per application.
class CrashReportState {
public:
    using Flow = CrashReportFlow<CrashReportOffer>;

    const Flow& flow() const { return flow_.get(); }
    // One change of the flow inside a notification; returns what `change` returns.
    template <class F>
    decltype(auto) changeFlow(F&& change) {
        return flow_.modify(std::forward<F>(change));
    }
    const ObservedBase& flowObservable() const { return flow_; }

    // Set once collection has started; never released.
    std::unique_ptr<CrashReportStore> store;
    std::unique_ptr<CrashReportCollector> collector;

    // Where uploads go; none: the live HTTP transport. Tests put a double here.
    HTTPTransport* transport = nullptr;

private:
    Observed<Flow, Notify::always> flow_;
};

}  // namespace velk
