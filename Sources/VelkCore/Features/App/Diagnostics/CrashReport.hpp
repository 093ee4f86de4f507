#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/App/Diagnostics/SystemDescription.hpp"

namespace velk {

// A crash or hang of an earlier run as the user may send or copy it: a
// readable, redacted text of at most 64 KB.
struct CrashReport {
    enum class Kind { crash, hang };

    static constexpr std::size_t maximumBytes = 65'536;

    Kind kind = Kind::crash;
    std::string text;

    bool operator==(const CrashReport&) const = default;

    // The report of a diagnostic payload (JSON of "crashDiagnostics" and
    // "hangDiagnostics"); none when it is no usable crash or hang report.
    static std::optional<CrashReport> make(std::string_view payload, const SystemDescription& system,
                                           const std::vector<std::string>& terms);
};

std::string_view toString(CrashReport::Kind kind);
std::optional<CrashReport::Kind> crashReportKindFrom(std::string_view text);

// One stored payload not yet handled; its id names its file.
struct PendingCrashReport {
    std::string id;
    std::string payload;

    bool operator==(const PendingCrashReport&) const = default;
};

// The folder of pending payloads ("<id>.json") and the list of handled ids
// ("handled.txt", the latest 200). Every operation takes the store's lock;
// payloads arrive on other threads than the decisions about them.
class CrashReportStore {
public:
    static constexpr std::size_t handledLimit = 200;

    // Touches no file.
    explicit CrashReportStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

    // "CrashReports" beside the library database of `dataFolder` (none: the
    // user's data folder, which is made when missing; throws FolderError).
    static std::unique_ptr<CrashReportStore> standard(const std::optional<std::filesystem::path>& dataFolder = {});

    const std::filesystem::path& directory() const { return directory_; }

    // The first 16 bytes of the payload's SHA-256 as 32 lower-case hex digits.
    static std::string identity(std::string_view payload);

    // Stores the payload unless it is stored or handled already; true when
    // stored. Throws the file system's error.
    bool save(std::string_view payload);
    // The stored payloads not handled, by file name. Never fails.
    std::vector<PendingCrashReport> pending();
    // Lists the id as handled, then deletes its payload; false when either failed.
    bool finish(const PendingCrashReport& report);

private:
    std::vector<std::string> handled() const;

    const std::filesystem::path directory_;
    std::mutex lock_;
};

}  // namespace velk
