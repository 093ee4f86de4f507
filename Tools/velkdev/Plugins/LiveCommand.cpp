// velkdev live --chain CHAIN.json [--play FILE [--loops] [--start S] [--rate R]
//              [--cents C] [--gain DB] [--tail S]] [--snapshot] [--seconds S]
//              [--host PATH] [--null]
// One live effects session as the application runs it: the chain (a JSON
// list of effect slots) through the plug-in host, a "play" and a snapshot
// sent as soon as they are asked (held until the host has shown its token).
// Prints each status as it arrives, then how the session ended with the
// host's reply, the output it played on and its underruns; exit 1 when it
// failed. --null plays on the host's null output whatever sound card there
// is.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkVSTHost/HostUIEntry.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Music/Effects/EffectsJsonValues.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveClient.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace {

using velkdev::Json;

constexpr double defaultLiveSeconds = 2;
// How long the host may take to end by itself once the session is closed,
// before it is stopped.
constexpr auto liveHostEndsWithin = std::chrono::seconds(10);

// The live job as the client runs it, keeping the host's reply. The host
// is stopped only when it does not end by itself after the session closes,
// so a closed session still gives the reply the host wrote.
class LiveJobEnd {
public:
    velk::VST3LiveClient::Parts parts() {
        velk::VST3LiveClient::Parts parts;
        parts.runJob = [this](const velk::VST3HostRequest& request, const std::optional<std::filesystem::path>& helper,
                              const velk::CancelToken&) {
            try {
                ended(velk::VST3HostRequest::send(request, velk::VST3LiveClient::jobTimeout, helper, cancel_.get()));
            } catch (const velk::CancellationError&) {
                ended(std::nullopt);
                throw;
            } catch (const velk::Error& failure) {
                velk::VST3HostReply reply;
                reply.error = failure.what();
                ended(reply);
                throw;
            }
        };
        return parts;
    }

    // Lets the client go, which waits for its job's thread, and gives the
    // host's reply (none when no job ran or the host was stopped). A host
    // that has not ended in time is stopped.
    std::optional<velk::VST3HostReply> replyAfter(std::shared_ptr<velk::VST3LiveClient>& client) {
        std::thread watch([this] {
            std::unique_lock guard(lock_);
            if (!changed_.wait_for(guard, liveHostEndsWithin, [&] { return done_ || released_; })) cancel_->cancel();
        });
        client.reset();
        {
            const std::lock_guard guard(lock_);
            released_ = true;
        }
        changed_.notify_all();
        watch.join();
        const std::lock_guard guard(lock_);
        return reply_;
    }

private:
    void ended(std::optional<velk::VST3HostReply> reply) {
        {
            const std::lock_guard guard(lock_);
            reply_ = std::move(reply);
            done_ = true;
        }
        changed_.notify_all();
    }

    std::shared_ptr<velk::CancelToken> cancel_ = velk::CancelToken::make();
    std::mutex lock_;
    std::condition_variable changed_;
    bool done_ = false;
    bool released_ = false;
    std::optional<velk::VST3HostReply> reply_;
};

// The host's report of its output, read once and removed.
struct LiveReport {
    std::filesystem::path file;
    ~LiveReport() {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    Json fields() const {
        const auto text = velk::FileBytes::read(file);
        Json report = text ? Json::parse(*text, nullptr, false) : Json();
        if (!report.is_object()) report = Json::object();
        const auto field = [&](const char* name) { return report.contains(name) ? report[name] : Json(nullptr); };
        return Json{{"output", field("output")}, {"underruns", field("underruns")}};
    }
};

template <class Value>
Json liveOrNull(const std::optional<Value>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json liveStatusLine(const velk::VST3LiveStatus& status) {
    return Json{{"requestID", liveOrNull(status.requestID)},
                {"playbackToken", liveOrNull(status.playbackToken)},
                {"sampleID", liveOrNull(status.sampleID)},
                {"duration", status.duration},
                {"chain", status.chain ? Json(status.chain->size()) : Json(nullptr)},
                {"error", liveOrNull(status.error)}};
}

velk::EffectChain liveChainFile(const std::string& file) {
    const auto text = velk::FileBytes::read(file);
    if (!text) throw std::runtime_error("Cannot read " + file + ".");
    const auto list = velk::EffectsJson::parsed(*text);
    velk::EffectsJson::requireList(list, "");
    velk::EffectChain chain;
    for (std::size_t i = 0; i < list.size(); ++i)
        chain.push_back(velk::EffectsJson::slotFrom(list[i], "[" + std::to_string(i) + "]"));
    return chain;
}

float liveNumber(const velkdev::Options& options, const std::string& name, float fallback) {
    const auto given = options.value(name);
    if (!given) return fallback;
    const auto number = velk::NumberText::parseDouble(*given);
    if (!number || !std::isfinite(*number)) throw std::runtime_error("Not a number: " + *given);
    return float(*number);
}

double liveSeconds(const velkdev::Options& options, const std::string& name, double fallback) {
    const auto given = options.value(name);
    if (!given) return fallback;
    const auto seconds = velk::NumberText::parseDouble(*given);
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) throw std::runtime_error("Not a time in seconds: " + *given);
    return *seconds;
}

int live(const velkdev::Args& args) {
    const velkdev::Options options(args, {"--loops", "--snapshot", "--null"},
                                   {"--chain", "--play", "--start", "--seconds", "--host", "--rate", "--cents", "--gain",
                                    "--tail"});
    const velk::EffectChain chain = liveChainFile(options.required("--chain"));
    const double seconds = liveSeconds(options, "--seconds", defaultLiveSeconds);
    std::optional<velk::VST3LiveCommand> play;
    if (const auto file = options.value("--play")) {
        play.emplace(velk::VST3LiveCommand::Operation::play);
        play->source = std::filesystem::absolute(*file);
        play->loops = options.has("--loops");
        if (options.has("--start")) play->startAt = liveSeconds(options, "--start", 0);
        play->rate = liveNumber(options, "--rate", 1);
        play->pitchCents = liveNumber(options, "--cents", 0);
        play->gainDB = liveNumber(options, "--gain", 0);
        play->tailSeconds = liveNumber(options, "--tail", 2);
    } else {
        for (const char* name : {"--loops", "--start", "--rate", "--cents", "--gain", "--tail"})
            if (options.has(name)) throw std::runtime_error("--loops, --start, --rate, --cents, --gain and --tail go with --play.");
    }
    // The host inherits this process's environment.
    if (options.has("--null")) ::setenv(velkhost::liveOutputVariable, "null", 1);
    const LiveReport report{velk::TempDirectory::root() / ("velk-live-report-" + velk::randomUUIDString() + ".json")};
    ::setenv(velkhost::liveReportVariable, report.file.c_str(), 1);

    velk::RunLoopMainQueue queue;
    LiveJobEnd job;
    auto client = velk::VST3LiveClient::make(queue, job.parts());
    if (const auto host = options.value("--host")) client->helper = std::filesystem::absolute(*host);
    client->setStatusHandler([&](const velk::VST3LiveStatus& status) {
        velkdev::printLine(liveStatusLine(status));
        if (!client->isLive()) queue.stop();
    });
    std::optional<std::string> startFailure;
    queue.post([&] {
        try {
            client->start(chain);
            if (play) client->send(*play);
            if (options.has("--snapshot")) client->snapshot([](const velk::VST3LiveClient::SnapshotResult&) {});
        } catch (const velk::Error& error) {
            startFailure = error.what();
            queue.stop();
        }
    });
    queue.postAfter(std::chrono::duration_cast<velk::MainQueue::Duration>(std::chrono::duration<double>(seconds)),
                    [&] {
                        client->close();
                        queue.stop();
                    });
    queue.run();

    const auto* failed = std::get_if<velk::VST3LiveFailed>(&client->session());
    Json last = startFailure || failed
                        ? Json{{"state", "failed"}, {"error", startFailure ? *startFailure : failed->sentence}}
                        : Json{{"state", "stopped"}};
    const auto reply = job.replyAfter(client);
    last["reply"] = reply ? Json::parse(reply->encoded()) : Json(nullptr);
    last.update(report.fields());
    velkdev::printLine(last);
    return last["state"] == "failed" ? 1 : 0;
}

VELKDEV_COMMAND("live",
                "--chain CHAIN.json [--play FILE [--loops] [--start S] [--rate R] [--cents C] [--gain DB] [--tail S]] "
                "[--snapshot] [--seconds S] [--host PATH] [--null]",
                "one live effects session through the plug-in host, printing each status and its end",
                [](const velkdev::Args& args) {
                    try {
                        return live(args);
                    } catch (const std::exception& error) {
                        velkdev::printLine(Json{{"error", error.what()}});
                        return 1;
                    }
                });

}  // namespace
