#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveCommand.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveStatus.hpp"

namespace velk {

class CancelToken;
class MainQueue;
class VST3LiveChannel;
class VST3LiveConnection;
class VST3LiveListener;
struct VST3HostRequest;

// The state of the live session: running in its private folder, ended with
// a user sentence, or none.
struct VST3LiveRunning {
    std::filesystem::path folder;
    bool operator==(const VST3LiveRunning&) const = default;
};
struct VST3LiveFailed {
    std::string sentence;
    bool operator==(const VST3LiveFailed&) const = default;
};
struct VST3LiveStopped {
    bool operator==(const VST3LiveStopped&) const = default;
};
using VST3LiveSession = std::variant<VST3LiveStopped, VST3LiveRunning, VST3LiveFailed>;

// The application's end of a live effects session: a loopback listener, the
// plug-in host started with a live job carrying the port and a one-time
// token, exactly one admitted connection that shows the token, commands
// held until then, every status to one handler, and snapshots of the
// chain's settings. Used on the main queue only; every event of the
// listener, the channel and the job is posted there holding the client
// weakly, and carries the listener or channel it came from, so a late event
// of one that was dropped changes nothing.
class VST3LiveClient : public std::enable_shared_from_this<VST3LiveClient> {
public:
    using StatusHandler = std::function<void(const VST3LiveStatus&)>;
    // A snapshot ends exactly once: with the chain or with its error
    // (VST3Error, or CancellationError when close() ended it).
    using SnapshotResult = std::variant<EffectChain, std::exception_ptr>;
    using SnapshotCompletion = std::function<void(SnapshotResult)>;

    // What a session is made of, replaceable by tests. `runJob` runs the
    // live job to its end off the main queue and throws what the exchange
    // throws; `makeListener` throws PosixError.
    struct Parts {
        std::function<void(const VST3HostRequest&, const std::optional<std::filesystem::path>& helper,
                           const CancelToken& cancel)>
                runJob;
        std::function<std::unique_ptr<VST3LiveListener>()> makeListener;
    };

    static constexpr std::string_view folderPrefix = "velk-vst-live-";
    static constexpr double jobTimeout = 30;
    static inline const std::string notStarted = "Start the effects chain before previewing.";
    static inline const std::string noSettings = "The plug-in did not return its settings.";
    static inline const std::string cannotListen = "Could not listen for the plug-in helper.";

    static std::shared_ptr<VST3LiveClient> make(MainQueue& queue, Parts parts = {});
    ~VST3LiveClient();
    VST3LiveClient(const VST3LiveClient&) = delete;
    VST3LiveClient& operator=(const VST3LiveClient&) = delete;

    // Called with every status after the hello, and with a closing status
    // when a session ends by itself (never when close() ends it).
    void setStatusHandler(StatusHandler handler);
    // Closes what runs and starts a new session; returns once the listener
    // exists. Throws PosixError when the folder or the listener cannot be
    // made; without a listener the session is failed with its sentence and
    // its folder is gone.
    void start(const EffectChain& chain);
    // Sends at once over the admitted connection, or holds the command until
    // the hello; throws VST3Error when no session runs, or the encoder's error.
    void send(const VST3LiveCommand& command);
    // The chain as the host's plug-ins report it now; fails at once when no
    // session runs, after `snapshotTimeout` unanswered, or with the session.
    void snapshot(SnapshotCompletion completion);
    bool isLive() const { return std::holds_alternative<VST3LiveRunning>(session_); }
    bool isRunning() const { return isLive(); }
    // Ends the session at once, without a status.
    void close();

    const VST3LiveSession& session() const { return session_; }
    std::optional<std::uint16_t> listeningPort() const { return listeningPort_; }
    bool isConnected() const;
    bool isVerified() const { return verified_; }
    std::size_t waitingCount() const { return waiting_.size(); }
    std::size_t pendingSnapshots() const { return snapshots_.size(); }

    // The host executable given to the job; none: the usual search.
    std::optional<std::filesystem::path> helper;
    std::chrono::steady_clock::duration snapshotTimeout = std::chrono::seconds(30);
    // An admitted connection that has not sent its hello by then is closed,
    // so a stray local program cannot hold the one place the host needs.
    std::chrono::milliseconds helloWithin{10000};
    // How long a job that ended while its host's connection is still open
    // waits for that connection's last messages and its end.
    std::chrono::milliseconds lastWordsWithin{2000};

private:
    struct JobThread;

    VST3LiveClient(MainQueue& queue, Parts parts);

    void startJob(const EffectChain& chain, const std::filesystem::path& folder);
    void accept(std::uint64_t listener, const std::shared_ptr<VST3LiveConnection>& connection);
    void receive(std::uint64_t channel, const std::string& message);
    void transportEnded(std::uint64_t channel, const std::optional<std::string>& error);
    void helperEnded(const std::filesystem::path& folder, const std::optional<std::string>& error);
    void endSession(const std::filesystem::path& folder, const std::optional<std::string>& error);
    void handle(VST3LiveStatus status);
    void stopTransport();
    void cancelJob();
    void failSnapshots(const std::exception_ptr& error);
    void snapshotTimedOut(const std::string& requestID);

    MainQueue& queue_;
    Parts parts_;
    StatusHandler onStatus_;
    VST3LiveSession session_;
    std::unique_ptr<JobThread> processTask_;
    std::vector<std::unique_ptr<JobThread>> endingTasks_;
    std::unique_ptr<VST3LiveListener> listener_;
    std::uint64_t listenerID_ = 0;
    std::unique_ptr<VST3LiveChannel> channel_;
    std::uint64_t channelID_ = 0;
    std::uint64_t lastID_ = 0;
    std::optional<std::uint16_t> listeningPort_;
    std::string token_;
    bool verified_ = false;
    std::vector<VST3LiveCommand> waiting_;
    std::map<std::string, SnapshotCompletion> snapshots_;
    // The job's end, held until the connection it came after has ended.
    struct HeldEnd {
        std::filesystem::path folder;
        std::optional<std::string> error;
    };
    std::optional<HeldEnd> heldEnd_;
};

}  // namespace velk
