#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "VelkCore/Features/Library/Collections/SamplePackReport.hpp"

namespace velk {

// The pack sheet's run state. The token moves on at every `begin` and
// `cancel`, so reports of an export that was superseded or cancelled are
// refused. A plain value, owned on the main queue.
struct SamplePackRun {
    struct Exporting {
        SamplePackProgress progress;
        bool operator==(const Exporting&) const = default;
    };
    struct Canceling {
        SamplePackProgress progress;
        bool operator==(const Canceling&) const = default;
    };
    struct Finished {
        SamplePackReport report;
        bool operator==(const Finished&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    using Phase = std::variant<Exporting, Canceling, Finished, Failed, Idle>;

    Phase phase = Idle{};
    std::int64_t token = 0;

    bool isRunning() const;
    bool isCanceling() const { return std::holds_alternative<Canceling>(phase); }
    std::optional<SamplePackProgress> progress() const;
    std::optional<SamplePackReport> finishedReport() const;
    std::optional<std::string> failure() const;

    // Starts an export of `total` items; returns its token.
    std::int64_t begin(std::int64_t total);
    bool report(const SamplePackProgress& progress, std::int64_t token);
    bool cancel();
    // Also accepted while canceling, whatever the token: an export that
    // completed before it noticed the cancellation shows its result.
    bool finish(const SamplePackReport& report, std::int64_t token);
    // While canceling the failure is the cancellation: back to idle.
    bool fail(const std::string& message, std::int64_t token);
    bool canceled();
    bool dismiss();

    bool operator==(const SamplePackRun&) const = default;
};

}  // namespace velk
