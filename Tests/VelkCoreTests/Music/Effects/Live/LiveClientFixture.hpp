/*
 * Stands in for both outside ends of a live session, so that the client can be tested without
 * starting a host process. One class takes the place of the job runner: it records each request
 * and blocks its caller until the test finishes the jobs or the client cancels them. The other
 * connects to the client's port as a host would, sends greetings and statuses, and collects the
 * commands that come back. Both are reached from more than one thread, so their records sit behind
 * a lock and are handed out as copies.
 */
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "../HostJobFixture.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveChannel.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveClient.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace velk::test {

// Live jobs that run until the test ends them or the client cancels them,
// keeping the requests they were given.
class FakeLiveJobs {
public:
    // Nonblocking, so that draining it in finish() cannot hang.
    FakeLiveJobs() : release_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~FakeLiveJobs() { ::close(release_); }

    // The job function keeps a pointer to this object, so the object has to outlive each client
    // made from these parts.
    VST3LiveClient::Parts parts() {
        VST3LiveClient::Parts parts;
        parts.runJob = [this](const VST3HostRequest& request, const std::optional<std::filesystem::path>&,
                              const CancelToken& cancel) { run(request, cancel); };
        return parts;
    }
    // Every running job returns, with this error or without one.
    void finish(std::optional<std::string> error = std::nullopt) {
        std::unique_lock guard(lock_);
        failure_ = std::move(error);
        const std::uint64_t one = 1;
        // One write releases each running job: run() polls this descriptor without reading it, so
        // it stays readable until it is drained below. The wait lets go of the lock so that the
        // jobs can count themselves out.
        [[maybe_unused]] const ssize_t written = ::write(release_, &one, sizeof one);
        ended_.wait(guard, [&] { return running_ == 0; });
        // Jobs started later run until they are finished in turn.
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(release_, &count, sizeof count);
    }
    std::vector<VST3HostRequest> requests() {
        const std::lock_guard guard(lock_);
        return requests_;
    }
    int cancelled() {
        const std::lock_guard guard(lock_);
        return cancelled_;
    }

private:
    void run(const VST3HostRequest& request, const CancelToken& cancel) {
        {
            const std::lock_guard guard(lock_);
            // Recorded and counted under one lock, so a test that sees the request can rely on
            // finish() waiting for its job.
            requests_.push_back(request);
            ++running_;
        }
        const int waker = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        cancel.addWaker(waker);
        while (!cancel.isCancelled()) {
            pollfd waits[2] = {{waker, POLLIN, 0}, {release_, POLLIN, 0}};
            ::poll(waits, 2, -1);
            if (waits[1].revents & POLLIN) break;
        }
        // Taken off the token before it is closed, so that a later cancel cannot write to a
        // descriptor number that has been reused.
        cancel.removeWaker(waker);
        ::close(waker);
        std::lock_guard guard(lock_);
        --running_;
        ended_.notify_all();
        // Cancellation wins over a failure: a job that was both finished with an error and
        // cancelled counts as cancelled.
        if (cancel.isCancelled()) {
            ++cancelled_;
            throw CancellationError();
        }
        if (failure_) throw VST3Error::message(*failure_);
    }

    int release_;
    std::mutex lock_;
    std::vector<VST3HostRequest> requests_;
    std::optional<std::string> failure_;
    int cancelled_ = 0;
    int running_ = 0;
    std::condition_variable ended_;
};

// The host's end of a live connection, in the test's process.
class LivePeer {
public:
    explicit LivePeer(std::uint16_t port) {
        channel_ = std::make_unique<VST3LiveChannel>(
                *VST3Loopback::connection(port), "live-peer",
                [this](std::string message) {
                    const std::lock_guard guard(lock_);
                    messages_.push_back(std::move(message));
                },
                [this](const std::optional<std::string>&) {
                    const std::lock_guard guard(lock_);
                    ended_ = true;
                });
        channel_->start();
    }
    void hello(const std::string& token) { channel_->send(VST3LiveHello{token}); }
    void status(const VST3LiveStatus& status) { channel_->send(status); }
    void raw(const std::string& frame) { channel_->sendFrame(frame); }
    // Afterwards nothing more can be sent, but what was received stays readable.
    void close() { channel_.reset(); }
    bool ended() {
        const std::lock_guard guard(lock_);
        return ended_;
    }
    std::vector<VST3LiveCommand> commands() {
        const std::lock_guard guard(lock_);
        std::vector<VST3LiveCommand> decoded;
        for (const std::string& message : messages_) decoded.push_back(VST3LiveCommand::decoded(message));
        return decoded;
    }

private:
    std::mutex lock_;
    std::vector<std::string> messages_;
    bool ended_ = false;
    // Declared last and so destroyed first, while the lock and the records its callbacks use still
    // exist.
    std::unique_ptr<VST3LiveChannel> channel_;
};

// The sentence of the exception a snapshot ended with; the chain's size
// as text when it ended with a chain.
inline std::string snapshotOutcome(const VST3LiveClient::SnapshotResult& result) {
    // A chain of two gives "2 slots", and a single effect gives "1 slots".
    if (const auto* chain = std::get_if<EffectChain>(&result)) return std::to_string(chain->size()) + " slots";
    try {
        std::rethrow_exception(std::get<std::exception_ptr>(result));
    } catch (const CancellationError&) {
        return "cancelled";
    } catch (const Error& error) {
        return error.what();
    }
}

}  // namespace velk::test
