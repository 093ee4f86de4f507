#include "VelkCore/Features/Music/Effects/Live/VST3LiveClient.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/stat.h>

#include "VelkCore/Features/Music/Effects/EffectsJson.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveChannel.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3Loopback.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/DebugAssert.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

void removeLiveFolder(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// Compares every byte, so the time taken tells a peer nothing of the token.
bool sameToken(const std::string& given, const std::string& expected) {
    if (given.size() != expected.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

}  // namespace

// The thread that runs one live job. Destroying it cancels the job and waits
// for the thread, which by then only stops the host and removes the folder.
struct VST3LiveClient::JobThread {
    std::shared_ptr<CancelToken> cancel = CancelToken::make();
    std::atomic<bool> finished{false};
    std::thread thread;

    ~JobThread() {
        cancel->cancel();
        if (thread.joinable()) thread.join();
    }
};

std::shared_ptr<VST3LiveClient> VST3LiveClient::make(MainQueue& queue, Parts parts) {
    return std::shared_ptr<VST3LiveClient>(new VST3LiveClient(queue, std::move(parts)));
}

VST3LiveClient::VST3LiveClient(MainQueue& queue, Parts parts) : queue_(queue), parts_(std::move(parts)) {
    if (!parts_.runJob) {
        parts_.runJob = [](const VST3HostRequest& request, const std::optional<fs::path>& helper,
                           const CancelToken& cancel) { VST3HostRequest::send(request, jobTimeout, helper, &cancel); };
    }
    if (!parts_.makeListener) parts_.makeListener = [] { return std::make_unique<VST3LiveListener>(); };
    token_ = randomUUIDString();
}

VST3LiveClient::~VST3LiveClient() {
    close();
    endingTasks_.clear();
}

void VST3LiveClient::setStatusHandler(StatusHandler handler) { onStatus_ = std::move(handler); }

void VST3LiveClient::start(const EffectChain& chain) {
    VELK_DEBUG_ASSERT(queue_.isCurrent());
    close();
    const fs::path folder = TempDirectory::root() / (std::string(folderPrefix) + randomUUIDString());
    // Owner only, and no parents made: the root is the temporary folder's.
    if (::mkdir(folder.c_str(), 0700) != 0) throw PosixError("mkdir", errno);
    session_ = VST3LiveRunning{folder};
    token_ = randomUUIDString();
    try {
        listener_ = parts_.makeListener();
    } catch (const PosixError& error) {
        // Nothing could ever connect: the session ends here, so no command
        // waits for a hello that cannot come.
        session_ = VST3LiveFailed{error.what()};
        removeLiveFolder(folder);
        throw;
    }
    listenerID_ = ++lastID_;
    const std::uint64_t listenerID = listenerID_;
    listener_->start(
            [weak = weak_from_this(), listenerID, &queue = queue_](VST3LiveConnection connection) {
                queue.post([weak, listenerID, connection = std::make_shared<VST3LiveConnection>(std::move(connection))] {
                    if (const auto client = weak.lock()) client->accept(listenerID, connection);
                });
            },
            [](const std::string& failure) { Log::vst3().error("The live listener stopped: " + failure); });
    listeningPort_ = listener_->port();
    startJob(chain, folder);
}

void VST3LiveClient::startJob(const EffectChain& chain, const fs::path& folder) {
    std::optional<VST3HostRequest> request;
    if (listeningPort_) {
        request.emplace();
        request->operation = VST3HostRequest::Operation::live;
        request->chain = chain;
        request->sessionDirectory = folder;
        request->socketPort = *listeningPort_;
        request->socketToken = token_;
    }
    processTask_ = std::make_unique<JobThread>();
    JobThread& task = *processTask_;
    task.thread = std::thread([weak = weak_from_this(), &queue = queue_, request = std::move(request), helper = helper,
                               cancel = task.cancel, finished = &task.finished, runJob = parts_.runJob, folder] {
        std::optional<std::string> error;
        bool cancelled = false;
        if (!request) {
            error = cannotListen;
        } else {
            try {
                runJob(*request, helper, *cancel);
            } catch (const CancellationError&) {
                cancelled = true;
            } catch (const std::exception& failure) {
                // The job's thread ends here: whatever it threw ends the session.
                error = failure.what();
            }
        }
        if (!cancelled && !cancel->isCancelled()) {
            queue.post([weak, folder, error] {
                if (const auto client = weak.lock()) client->helperEnded(folder, error);
            });
        }
        removeLiveFolder(folder);
        finished->store(true);
    });
}

// A channel that ended on its own (an oversized or late first message, the
// peer gone) counts as closed at once: its end comes later, through the queue.
bool VST3LiveClient::isConnected() const { return channel_ && !channel_->hasEnded(); }

void VST3LiveClient::accept(std::uint64_t listener, const std::shared_ptr<VST3LiveConnection>& connection) {
    // An unverified channel that already ended must not turn the host away
    // while its end is still on its way; its late end, for an old channel,
    // then changes nothing. A verified one ends the session instead.
    if (channel_ && !verified_ && channel_->hasEnded()) channel_.reset();
    // Refused connections close as their last holder lets go of them.
    if (!isLive() || !listener_ || listener != listenerID_ || channel_) return;
    channelID_ = ++lastID_;
    const std::uint64_t channel = channelID_;
    auto weak = weak_from_this();
    MainQueue& queue = queue_;
    channel_ = std::make_unique<VST3LiveChannel>(
            std::move(*connection), "velk.vst3.live",
            [weak, channel, &queue](std::string message) {
                queue.post([weak, channel, message = std::move(message)] {
                    if (const auto client = weak.lock()) client->receive(channel, message);
                });
            },
            [weak, channel, &queue](const std::optional<std::string>& error) {
                queue.post([weak, channel, error] {
                    if (const auto client = weak.lock()) client->transportEnded(channel, error);
                });
            },
            VST3LiveChannel::Limits{VST3LiveWire::largestGreeting, VST3LiveWire::largestMessage, helloWithin});
    verified_ = false;
    channel_->start();
}

void VST3LiveClient::receive(std::uint64_t channel, const std::string& message) {
    if (!channel_ || channel != channelID_) return;
    if (verified_) {
        try {
            handle(VST3LiveStatus::decoded(message));
        } catch (const EffectsJsonError&) {
            // An unreadable status is dropped; the session goes on.
        }
        return;
    }
    std::optional<VST3LiveHello> hello;
    try {
        hello = VST3LiveHello::decoded(message);
    } catch (const EffectsJsonError&) {
    }
    if (!hello || !sameToken(hello->token, token_)) {
        // Closed without a word; the listener keeps listening for the host.
        channel_.reset();
        return;
    }
    verified_ = true;
    std::vector<VST3LiveCommand> queued;
    queued.swap(waiting_);
    for (const VST3LiveCommand& command : queued) {
        try {
            channel_->send(command);
        } catch (const EffectsJsonError&) {
            // A command that cannot be written is dropped from the queue.
        } catch (const VST3LiveWireError&) {
        }
    }
}

void VST3LiveClient::handle(VST3LiveStatus status) {
    const StatusHandler handler = onStatus_;
    if (status.requestID) {
        if (auto pending = snapshots_.extract(*status.requestID)) {
            if (status.chain) {
                // Megabytes of state: copied only when the handler sees them too.
                pending.mapped()(handler ? EffectChain(*status.chain) : std::move(*status.chain));
            } else {
                pending.mapped()(std::make_exception_ptr(VST3Error::message(status.error.value_or(noSettings))));
            }
        }
    }
    if (handler) handler(status);
}

void VST3LiveClient::transportEnded(std::uint64_t channel, const std::optional<std::string>& error) {
    // The end of a channel no longer held (refused, cancelled, replaced) must
    // not touch the one that is.
    if (!channel_ || channel != channelID_) return;
    const bool wasVerified = verified_;
    channel_.reset();
    verified_ = false;
    // The job ended first: every message before this end has been handled,
    // and how the host ended is the job's to say.
    if (auto held = std::exchange(heldEnd_, std::nullopt)) {
        endSession(held->folder, held->error);
        return;
    }
    if (!wasVerified || !std::holds_alternative<VST3LiveRunning>(session_)) return;
    if (error) {
        helperEnded(std::get<VST3LiveRunning>(session_).folder, error);
        return;
    }
    // A clean close is what a finished host and a crashed one both look like
    // from here: the job's end, which follows, says which it was. Until then
    // nothing can answer and no other host may connect.
    stopTransport();
    failSnapshots(std::make_exception_ptr(VST3Error::message(noSettings)));
}

void VST3LiveClient::helperEnded(const fs::path& folder, const std::optional<std::string>& error) {
    const auto* running = std::get_if<VST3LiveRunning>(&session_);
    if (!running || running->folder != folder) return;
    // The job's end and the host's last messages come from two threads: a
    // host may answer a snapshot, close and exit before its connection's
    // reader has posted the answer. A clean end is held until that
    // connection ends (it does as the host's process goes), or a moment
    // later if it never does; a failure ends the session at once.
    if (!error && channel_ && verified_) {
        heldEnd_ = HeldEnd{folder, error};
        queue_.postAfter(std::chrono::duration_cast<MainQueue::Duration>(lastWordsWithin),
                         [weak = weak_from_this(), folder] {
                             const auto client = weak.lock();
                             if (!client || !client->heldEnd_ || client->heldEnd_->folder != folder) return;
                             const HeldEnd held = *std::exchange(client->heldEnd_, std::nullopt);
                             client->endSession(held.folder, held.error);
                         });
        return;
    }
    endSession(folder, error);
}

void VST3LiveClient::endSession(const fs::path& folder, const std::optional<std::string>& error) {
    const auto* running = std::get_if<VST3LiveRunning>(&session_);
    if (!running || running->folder != folder) return;
    if (error) {
        session_ = VST3LiveFailed{*error};
    } else {
        session_ = VST3LiveStopped{};
    }
    stopTransport();
    cancelJob();
    waiting_.clear();
    failSnapshots(std::make_exception_ptr(VST3Error::message(error.value_or(noSettings))));
    if (const StatusHandler handler = onStatus_) {
        VST3LiveStatus closing;
        closing.error = error;
        handler(closing);
    }
}

void VST3LiveClient::stopTransport() {
    channel_.reset();
    listener_.reset();
    verified_ = false;
    listeningPort_.reset();
}

void VST3LiveClient::cancelJob() {
    if (processTask_) {
        processTask_->cancel->cancel();
        endingTasks_.push_back(std::move(processTask_));
    }
    std::erase_if(endingTasks_, [](const std::unique_ptr<JobThread>& task) { return task->finished.load(); });
}

void VST3LiveClient::failSnapshots(const std::exception_ptr& error) {
    auto pending = std::move(snapshots_);
    snapshots_.clear();
    for (auto& [id, completion] : pending) completion(error);
}

void VST3LiveClient::send(const VST3LiveCommand& command) {
    VELK_DEBUG_ASSERT(queue_.isCurrent());
    if (!isLive()) throw VST3Error::message(notStarted);
    if (verified_ && channel_) {
        channel_->send(command);
        return;
    }
    waiting_.push_back(command);
}

void VST3LiveClient::snapshot(SnapshotCompletion completion) {
    VELK_DEBUG_ASSERT(queue_.isCurrent());
    const std::string requestID = randomUUIDString();
    VST3LiveCommand command(VST3LiveCommand::Operation::snapshot);
    command.requestID = requestID;
    snapshots_.emplace(requestID, std::move(completion));
    try {
        send(command);
    } catch (const Error&) {
        // Not started, or not writable: the request ends before it waited.
        if (auto pending = snapshots_.extract(requestID)) pending.mapped()(std::current_exception());
        return;
    }
    queue_.postAfter(snapshotTimeout, [weak = weak_from_this(), requestID] {
        if (const auto client = weak.lock()) client->snapshotTimedOut(requestID);
    });
}

void VST3LiveClient::snapshotTimedOut(const std::string& requestID) {
    if (auto pending = snapshots_.extract(requestID))
        pending.mapped()(std::make_exception_ptr(VST3Error::message(noSettings)));
}

void VST3LiveClient::close() {
    heldEnd_.reset();
    failSnapshots(std::make_exception_ptr(CancellationError()));
    session_ = VST3LiveStopped{};
    stopTransport();
    cancelJob();
    waiting_.clear();
}

}  // namespace velk
