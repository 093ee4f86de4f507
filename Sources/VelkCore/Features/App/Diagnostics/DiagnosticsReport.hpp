#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/App/Diagnostics/RecentLog.hpp"
#include "VelkCore/Features/App/Diagnostics/SystemDescription.hpp"

namespace velk {

struct ModelStatus {
    std::string name;
    bool installed = false;
    bool loaded = false;

    bool operator==(const ModelStatus&) const = default;
};

struct LibrarySummary {
    std::int64_t files = 0;
    std::int64_t fieldRecordings = 0;
    std::int64_t folders = 0;
    std::int64_t unreadable = 0;

    bool operator==(const LibrarySummary&) const = default;
};

// The five listening models the diagnostics list.
namespace ModelInventory {

const std::vector<std::string>& modelFiles();
// The model's display name, or `file` itself when it is none of the five.
std::string displayName(std::string_view file);
// Installed: one of the model's search locations exists; loaded: this
// process loaded it.
std::vector<ModelStatus> current();

}  // namespace ModelInventory

// The status report Copy Diagnostics puts on the clipboard.
struct DiagnosticsReport {
    SystemDescription system;
    double generated = 0;  // seconds since 1970
    std::vector<ModelStatus> models;
    std::optional<std::string> embedding;
    LibrarySummary library;
    std::vector<LogLine> log;
    std::vector<std::string> terms;

    std::string text() const;
};

}  // namespace velk
