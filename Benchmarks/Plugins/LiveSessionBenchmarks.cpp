// The live session's wire, each figure beside the same bytes moved raw:
// a snapshot through the live client whose answer carries 1 MiB of plug-in
// state, against a loopback ping-pong of the same frames; and the reader
// taking 64 MiB of small frames, against memcpy of those bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveChannel.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveClient.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace {

using velk::VST3LiveCommand;
using velk::VST3LiveStatus;

velk::EffectChain liveBenchChain() {
    velk::EffectSlot slot;
    slot.id = velk::randomUUIDString();
    slot.plugin = {"/p/Echo.vst3", "ABCD", "Echo", velk::PluginKind::effect};
    std::vector<std::uint8_t> state(1 << 20);
    for (std::size_t i = 0; i < state.size(); ++i) state[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    slot.componentState = std::move(state);
    return {slot};
}

// Reads from a blocking socket until `count` bytes have come.
void liveReadExactly(int socket, std::string& into, std::size_t count) {
    into.resize(count);
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::recv(socket, into.data() + filled, count - filled, 0);
        if (got <= 0) throw std::runtime_error("The loopback peer went.");
        filled += static_cast<std::size_t>(got);
    }
}

void liveWriteAll(int socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t put = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) throw std::runtime_error("The loopback peer went.");
        sent += static_cast<std::size_t>(put);
    }
}

// The host's side of the live session in this process: greets, then
// answers every snapshot with the chain, encoding each answer anew.
class LiveBenchHost {
public:
    LiveBenchHost(std::uint16_t port, const std::string& token, velk::EffectChain chain) : chain_(std::move(chain)) {
        channel_ = std::make_unique<velk::VST3LiveChannel>(
                *velk::VST3Loopback::connection(port), "live-bench",
                [this](std::string message) {
                    const VST3LiveCommand command = VST3LiveCommand::decoded(message);
                    VST3LiveStatus answer;
                    answer.requestID = command.requestID;
                    answer.chain = chain_;
                    channel_->send(std::move(answer));
                },
                [](const std::optional<std::string>&) {},
                // As the host's channel: its own thread writes every frame.
                velk::VST3LiveChannel::Limits{}, velk::VST3LiveChannel::Writer::channelThread);
        channel_->start();
        channel_->send(velk::VST3LiveHello{token});
    }

private:
    velk::EffectChain chain_;
    std::unique_ptr<velk::VST3LiveChannel> channel_;
};

// The manual queue run as the application's main loop runs the client:
// asleep until work is posted. On one core a waiter spinning on the queue
// would compete with the very channel threads it waits for.
class LiveBenchSleepingQueue final : public velk::MainQueue {
public:
    void post(Work work) override {
        manual_.post(std::move(work));
        wake();
    }
    void postAfter(Duration delay, Work work) override {
        manual_.postAfter(delay, std::move(work));
        wake();
    }
    bool isCurrent() const override { return manual_.isCurrent(); }

    // Sleeps until something was posted, then runs what is due.
    void runPosted() {
        {
            std::unique_lock guard(lock_);
            wakeUp_.wait(guard, [&] { return hasWork_; });
            hasWork_ = false;
        }
        manual_.runPending();
    }

private:
    void wake() {
        {
            const std::lock_guard guard(lock_);
            hasWork_ = true;
        }
        wakeUp_.notify_one();
    }

    velk::ManualMainQueue manual_;
    std::mutex lock_;
    std::condition_variable wakeUp_;
    bool hasWork_ = false;
};

long liveBenchPageFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The live connections choose their congestion control; the bare pair
// keeps the system's default, as any other loopback socket has it.
void liveBenchSystemCongestionControl(int socket) {
    std::string name;
    std::ifstream("/proc/sys/net/ipv4/tcp_congestion_control") >> name;
    if (!name.empty()) ::setsockopt(socket, IPPROTO_TCP, TCP_CONGESTION, name.data(), static_cast<socklen_t>(name.size()));
}

void BM_LiveSnapshotOneMiB(benchmark::State& state) {
    const velk::EffectChain chain = liveBenchChain();
    LiveBenchSleepingQueue queue;
    std::mutex lock;
    std::optional<velk::VST3HostRequest> job;
    velk::VST3LiveClient::Parts parts;
    parts.runJob = [&](const velk::VST3HostRequest& request, const std::optional<std::filesystem::path>&,
                       const velk::CancelToken& cancel) {
        {
            const std::lock_guard guard(lock);
            job = request;
        }
        // Asleep until cancelled, so the job takes no core from the figure.
        const int waker = ::eventfd(0, EFD_CLOEXEC);
        cancel.addWaker(waker);
        pollfd wait{waker, POLLIN, 0};
        while (!cancel.isCancelled()) ::poll(&wait, 1, -1);
        cancel.removeWaker(waker);
        ::close(waker);
        throw velk::CancellationError();
    };
    const auto client = velk::VST3LiveClient::make(queue, parts);
    client->start({});
    std::optional<velk::VST3HostRequest> started;
    while (!started) {
        const std::lock_guard guard(lock);
        started = job;
    }
    LiveBenchHost host(*started->socketPort, *started->socketToken, chain);
    const auto snapshotOnce = [&] {
        bool done = false;
        client->snapshot([&](const velk::VST3LiveClient::SnapshotResult& result) {
            if (!std::holds_alternative<velk::EffectChain>(result)) throw std::runtime_error("The snapshot failed.");
            done = true;
        });
        while (!done) queue.runPosted();
    };
    snapshotOnce();  // the hello and the first answer

    // Page faults of each snapshot, all threads: fresh pages under the
    // megabytes written would cost more than the transfer itself.
    std::vector<long> faults;
    double snapshot = 1e9;
    for (auto _ : state) {
        const long before = liveBenchPageFaults();
        snapshot = std::min(snapshot, velk::bench::secondsOf(snapshotOnce));
        faults.push_back(liveBenchPageFaults() - before);
    }
    std::sort(faults.begin(), faults.end());

    // The same frames through a bare loopback pair: the command one way,
    // the answer back, nothing encoded or decoded.
    VST3LiveCommand command(VST3LiveCommand::Operation::snapshot);
    command.requestID = velk::randomUUIDString();
    VST3LiveStatus answer;
    answer.requestID = command.requestID;
    answer.chain = chain;
    const std::string ask = velk::VST3LiveWire::frame(command), reply = velk::VST3LiveWire::frame(answer);
    velk::VST3LiveListener listener;
    std::mutex acceptLock;
    std::optional<velk::VST3LiveConnection> accepted;
    listener.start(
            [&](velk::VST3LiveConnection connection) {
                const std::lock_guard guard(acceptLock);
                accepted.emplace(std::move(connection));
            },
            [](const std::string&) {});
    auto near = *velk::VST3Loopback::connection(*listener.port());
    near.open();
    for (;;) {
        const std::lock_guard guard(acceptLock);
        if (accepted) break;
    }
    liveBenchSystemCongestionControl(near.descriptor());
    liveBenchSystemCongestionControl(accepted->descriptor());
    std::thread echo([&] {
        std::string got;
        for (;;) {
            try {
                liveReadExactly(accepted->descriptor(), got, ask.size());
                liveWriteAll(accepted->descriptor(), reply);
            } catch (const std::runtime_error&) {
                return;
            }
        }
    });
    std::string back;
    const double raw = velk::bench::bestSeconds(
            [&] {
                liveWriteAll(near.descriptor(), ask);
                liveReadExactly(near.descriptor(), back, reply.size());
            },
            20);
    ::shutdown(near.descriptor(), SHUT_RDWR);
    echo.join();

    // What the JSON of the answer alone costs, written once and read once.
    const double codec = velk::bench::bestSeconds(
            [&] { benchmark::DoNotOptimize(VST3LiveStatus::decoded(answer.encoded())); }, 5);

    state.counters["snapshot_ms"] = snapshot * 1e3;
    state.counters["json_write_read_ms"] = codec * 1e3;
    state.counters["raw_ping_pong_ms"] = raw * 1e3;
    state.counters["answer_bytes"] = static_cast<double>(reply.size());
    state.counters["page_faults_per_snapshot"] = static_cast<double>(faults[faults.size() / 2]);
    state.counters["ratio"] = snapshot / raw;
}
BENCHMARK(BM_LiveSnapshotOneMiB)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_LiveTakeMessages64MiB(benchmark::State& state) {
    // Status-sized frames, handed over in the reads the channel makes.
    const std::string one = velk::VST3LiveWire::frame(VST3LiveStatus{velk::randomUUIDString(), velk::randomUUIDString(), 7, 1.5, {}, {}});
    std::string stream;
    stream.reserve(64u << 20);
    while (stream.size() + one.size() <= (64u << 20)) stream += one;
    constexpr std::size_t read = 65536;
    std::size_t messages = 0;
    const double take = velk::bench::bestIterationSeconds(state, [&] {
        std::string buffer;
        std::vector<std::string> taken;
        messages = 0;
        for (std::size_t at = 0; at < stream.size(); at += read) {
            buffer.append(stream, at, read);
            taken.clear();
            velk::VST3LiveWire::takeMessages(buffer, taken);
            messages += taken.size();
        }
        benchmark::DoNotOptimize(taken);
    });
    std::vector<char> copy(stream.size());
    const double memcpyTime = velk::bench::bestSeconds(
            [&] {
                std::memcpy(copy.data(), stream.data(), stream.size());
                benchmark::DoNotOptimize(copy.data());
            },
            5);
    state.counters["take_ms"] = take * 1e3;
    state.counters["memcpy_ms"] = memcpyTime * 1e3;
    state.counters["messages"] = static_cast<double>(messages);
    state.counters["ratio"] = take / memcpyTime;
}
BENCHMARK(BM_LiveTakeMessages64MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
