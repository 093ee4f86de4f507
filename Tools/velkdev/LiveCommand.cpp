// velkdev live --chain CHAIN.json [--play FILE [--loops] [--start S]]
//              [--snapshot] [--seconds S] [--host PATH]
// One live effects session as the application runs it: the chain (a JSON
// list of effect slots) through the plug-in host, a "play" and a snapshot
// sent as soon as they are asked (held until the host has shown its token).
// Prints each status as it arrives, then how the session ended; exit 1
// when it failed.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Music/Effects/EffectsJsonValues.hpp"
#include "VelkCore/Features/Music/Effects/VST3LiveClient.hpp"
#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace {

using velkdev::Json;

// Seconds until the session is closed when --seconds is not given.
constexpr double defaultLiveSeconds = 2;

// Keeps the key in the line with null for a missing value, so each status line has the same set of
// keys.
template <class Value>
Json liveOrNull(const std::optional<Value>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The chain is reported as its number of slots, not its contents: a status with three effects
// prints 3, and one without a chain prints null, which differs from the 0 of an empty chain.
Json liveStatusLine(const velk::VST3LiveStatus& status) {
    return Json{{"requestID", liveOrNull(status.requestID)},
                {"playbackToken", liveOrNull(status.playbackToken)},
                {"sampleID", liveOrNull(status.sampleID)},
                {"duration", status.duration},
                {"chain", status.chain ? Json(status.chain->size()) : Json(nullptr)},
                {"error", liveOrNull(status.error)}};
}

// Reads the file, parses it and converts the entries in order, as the order of slots is the order
// of the chain. An empty list gives an empty chain.
velk::EffectChain liveChainFile(const std::string& file) {
    const auto text = velk::FileBytes::read(file);
    if (!text) throw std::runtime_error("Cannot read " + file + ".");
    const auto list = velk::EffectsJson::parsed(*text);
    // Checked before the loop, which relies on size and index access to a list. The path argument
    // here is that of the whole document; the slots below pass theirs, such as "[2]" for the
    // third.
    velk::EffectsJson::requireList(list, "");
    velk::EffectChain chain;
    for (std::size_t i = 0; i < list.size(); ++i)
        chain.push_back(velk::EffectsJson::slotFrom(list[i], "[" + std::to_string(i) + "]"));
    return chain;
}

// Gives the fallback only when the option is absent; a value that cannot be used throws instead of
// being replaced silently.
double liveSeconds(const velkdev::Options& options, const std::string& name, double fallback) {
    const auto given = options.value(name);
    if (!given) return fallback;
    const auto seconds = velk::NumberText::parseDouble(*given);
    // Infinity has to be refused as well as text and negatives, because the value is later cast to
    // a whole-number clock duration, which cannot hold it.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) throw std::runtime_error("Not a time in seconds: " + *given);
    return *seconds;
}

// Checks all options first, then runs the session on a main queue of its own. The work is posted
// before run(), which blocks until something stops the queue: a status that finds the client no
// longer live, a failed start, or the time limit. The result is read from the client after that.
int live(const velkdev::Args& args) {
    const velkdev::Options options(args, {"--loops", "--snapshot"}, {"--chain", "--play", "--start", "--seconds", "--host"});
    const velk::EffectChain chain = liveChainFile(options.required("--chain"));
    const double seconds = liveSeconds(options, "--seconds", defaultLiveSeconds);
    std::optional<velk::VST3LiveCommand> play;
    if (const auto file = options.value("--play")) {
        play.emplace(velk::VST3LiveCommand::Operation::play);
        // Made absolute so that the path does not depend on the working directory of whoever opens
        // it.
        play->source = std::filesystem::absolute(*file);
        play->loops = options.has("--loops");
        if (options.has("--start")) play->startAt = liveSeconds(options, "--start", 0);
    } else if (options.has("--loops") || options.has("--start")) {
        throw std::runtime_error("--loops and --start go with --play.");
    }

    velk::RunLoopMainQueue queue;
    const auto client = velk::VST3LiveClient::make(queue);
    if (const auto host = options.value("--host")) client->helper = std::filesystem::absolute(*host);
    // The handler refers to the client and the queue by reference, so both must live until run()
    // has returned. The status is printed before the check, so the one that ends the session is
    // printed too.
    client->setStatusHandler([&](const velk::VST3LiveStatus& status) {
        velkdev::printLine(liveStatusLine(status));
        if (!client->isLive()) queue.stop();
    });
    std::optional<std::string> startFailure;
    // Runs as the queue's first task and not directly, so that the client is started from within
    // the running loop. An error is caught here and kept for the end, since it belongs to this
    // task and not to the code below.
    queue.post([&] {
        try {
            client->start(chain);
            if (play) client->send(*play);
            // The result is not used; the request is made only so that a snapshot takes part in
            // the session.
            if (options.has("--snapshot")) client->snapshot([](const velk::VST3LiveClient::SnapshotResult&) {});
        } catch (const velk::Error& error) {
            startFailure = error.what();
            queue.stop();
        }
    });
    queue.postAfter(std::chrono::duration_cast<velk::MainQueue::Duration>(std::chrono::duration<double>(seconds)),
                    [&] {
                        // Closed before the queue stops, so the session's state is settled by the
                        // time it is read below.
                        client->close();
                        queue.stop();
                    });
    queue.run();

    // Read after the loop has ended. A failure to start is kept apart from a session that failed
    // later, and its message wins when both exist.
    const auto* failed = std::get_if<velk::VST3LiveFailed>(&client->session());
    if (startFailure || failed) {
        velkdev::printLine(Json{{"state", "failed"}, {"error", startFailure ? *startFailure : failed->sentence}});
        return 1;
    }
    velkdev::printLine(Json{{"state", "stopped"}});
    return 0;
}

VELKDEV_COMMAND("live", "--chain CHAIN.json [--play FILE [--loops] [--start S]] [--snapshot] [--seconds S] [--host PATH]",
                "one live effects session through the plug-in host, printing each status and its end",
                [](const velkdev::Args& args) {
                    // Errors from the options, the chain file or anything else thrown before the
                    // session become one JSON line and exit code 1, so a caller can read them like
                    // the other output.
                    try {
                        return live(args);
                    } catch (const std::exception& error) {
                        velkdev::printLine(Json{{"error", error.what()}});
                        return 1;
                    }
                });

}  // namespace
