#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"

namespace velk {

class CancelToken;
struct VST3HostReply;

// One job for the plug-in host process, as written to its request file.
// Fields not used by the operation stay absent.
struct VST3HostRequest {
    enum class Operation { inspect, parameters, render, editor, live };

    Operation operation = Operation::inspect;
    std::optional<std::filesystem::path> bundle;            // inspect
    std::optional<VST3Plugin> plugin;                       // parameters
    std::optional<EffectSlot> slot;                         // editor
    std::optional<EffectChain> chain;                       // render, live
    std::optional<std::filesystem::path> source;            // render
    std::optional<std::filesystem::path> destination;       // render
    std::optional<double> tailSeconds;                      // render
    std::optional<std::filesystem::path> sessionDirectory;  // live
    std::optional<std::uint16_t> socketPort;                // live
    std::optional<std::string> socketToken;                 // live: UUID text
    // Filled in by send for render, editor and live; never by callers.
    std::optional<std::filesystem::path> heartbeat;

    bool operator==(const VST3HostRequest&) const = default;

    // Every key written only when its field is present; throws
    // EffectsJsonError.
    std::string encoded() const;
    static VST3HostRequest decoded(std::string_view text);

    // Runs the job in a private folder of its own and returns the host's
    // reply. `timeout` is the longest the host may go without a sign of
    // life; `helper` is used as given, else VST3Process::helperURL(). Throws
    // VST3Error (the host's own `error` too), CancellationError, PosixError
    // and EffectsJsonError. The folder is gone however this ends.
    static VST3HostReply send(const VST3HostRequest& request, double timeout,
                              const std::optional<std::filesystem::path>& helper = std::nullopt,
                              const CancelToken* cancel = nullptr);
};

std::string_view toString(VST3HostRequest::Operation operation);
std::optional<VST3HostRequest::Operation> hostOperationFrom(std::string_view text);

// The host's answer: what the job found, or why it failed.
struct VST3HostReply {
    std::optional<std::vector<VST3Plugin>> plugins;        // inspect
    std::optional<std::vector<VST3Parameter>> parameters;  // reserved
    std::optional<EffectSlot> slot;                        // parameters, editor
    std::optional<std::string> error;                      // a user sentence

    bool operator==(const VST3HostReply&) const = default;

    std::string encoded() const;
    static VST3HostReply decoded(std::string_view text);
};

// The job folder's names and limits, for the host's side and the tests.
namespace VST3HostJob {
inline constexpr std::string_view folderPrefix = "velk-vst-request-";
inline constexpr std::string_view requestName = "request.json";
inline constexpr std::string_view replyName = "reply.json";
inline constexpr std::string_view heartbeatName = "heartbeat";
// A reply is read whole into memory: this bounds the read.
inline constexpr std::uint64_t largestReply = 64ull << 20;
inline constexpr double editorStartupTimeout = 30;

// The reply file's text, opened without following a link and read only
// when it is a regular file of at most `largestReply` bytes.
std::string readReply(const std::filesystem::path& file);
}  // namespace VST3HostJob

}  // namespace velk
