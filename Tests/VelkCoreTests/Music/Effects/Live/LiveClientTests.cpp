/*
 * Checks the live client's session rules against fake jobs and a peer in the same process: who may
 * connect, when queued commands go out, how snapshots are answered, and how a session ends. The
 * client's events pass through a main queue that the test runs by hand, so a test can hold events
 * back, fix their order, or move time forward without waiting. A typical test starts a session,
 * connects a peer with the token found in the recorded job request, and then compares the peer's
 * commands, the client's session and the statuses its handler received. Waiting with the queue
 * running and waiting without it are different tools here, and the choice often decides what is
 * tested.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LiveClientFixture.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveClient.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3Loopback.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeLiveJobs;
using test::LivePeer;
using test::snapshotOutcome;
using test::waitFor;
using Operation = VST3LiveCommand::Operation;

// The sample id is what tells one play from another in liveLines().
VST3LiveCommand livePlay(std::int64_t sampleID) {
    VST3LiveCommand play(Operation::play);
    play.sampleID = sampleID;
    return play;
}

// Looks through the whole temporary root, so the folder of any live client counts, not just that
// of the fixture's own.
std::vector<std::string> liveFolders() {
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(TempDirectory::root()))
        if (entry.path().filename().string().starts_with(VST3LiveClient::folderPrefix))
            folders.push_back(entry.path().string());
    return folders;
}

// "play 1", "stop", ...: what a peer received, in order.
std::vector<std::string> liveLines(const std::vector<VST3LiveCommand>& commands) {
    std::vector<std::string> lines;
    for (const VST3LiveCommand& command : commands)
        lines.push_back(std::string(toString(command.operation)) +
                        (command.sampleID ? " " + std::to_string(*command.sampleID) : ""));
    return lines;
}

// The queue and the jobs are declared before the client because it is built on them and must go
// before they do.
class LiveClient : public ::testing::Test {
protected:
    ManualMainQueue queue;
    FakeLiveJobs jobs;
    std::shared_ptr<VST3LiveClient> client = VST3LiveClient::make(queue, jobs.parts());
    std::vector<VST3LiveStatus> statuses;

    void SetUp() override {
        client->setStatusHandler([this](const VST3LiveStatus& status) { statuses.push_back(status); });
    }
    // The client is dropped here rather than with the other members: statuses is declared after it
    // and would be destroyed first, while the handler still refers to it.
    void TearDown() override { client.reset(); }

    // Runs the queue between checks, for conditions that depend on the client handling an event.
    // Plain waitFor leaves the queue alone and suits what other threads do by themselves, such as
    // a job starting or a peer receiving.
    bool pump(const std::function<bool()>& condition) {
        return waitFor([&] {
            queue.runPending();
            return condition();
        });
    }
    // The token of the running session's job, once that job has started.
    std::string token() {
        const auto* running = std::get_if<VST3LiveRunning>(&client->session());
        EXPECT_TRUE(running);
        std::string found;
        EXPECT_TRUE(waitFor([&] {
            // Requests of earlier sessions stay in the list, so the running session's own is
            // picked out by its folder.
            for (const VST3HostRequest& request : jobs.requests())
                if (running && request.sessionDirectory == running->folder) found = *request.socketToken;
            return !found.empty();
        }));
        return found;
    }
    std::unique_ptr<LivePeer> connect() { return std::make_unique<LivePeer>(*client->listeningPort()); }
    std::unique_ptr<LivePeer> admitted() {
        auto peer = connect();
        peer->hello(token());
        // Sending the token is not enough: the client takes in the connection and the greeting
        // through the queue, which has to run.
        EXPECT_TRUE(pump([&] { return client->isVerified(); }));
        return peer;
    }
    // The id of the next snapshot command the peer gets.
    std::string snapshotRequest(LivePeer& peer) {
        std::string id;
        EXPECT_TRUE(waitFor([&] {
            std::size_t seen = 0;
            for (const VST3LiveCommand& command : peer.commands()) {
                // Skips the snapshot commands that earlier calls returned. With one seen, the
                // first snapshot in the list is passed over and the second one's id is returned.
                // Other operations do not raise the count, because the first half of the test
                // already skips them. The count belongs to the test and not to the peer, so a test
                // should ask one peer throughout.
                if (command.operation != Operation::snapshot || seen++ < snapshotsSeen_) continue;
                id = *command.requestID;
                return true;
            }
            return false;
        }));
        ++snapshotsSeen_;
        return id;
    }
    std::size_t snapshotsSeen_ = 0;
};

TEST_F(LiveClient, CommandsIssuedBeforeTheHostConnectsGoRightAfterAGoodHelloAndBeforeLaterOnes) {
    client->start({});
    EXPECT_TRUE(client->isLive());
    client->send(livePlay(1));
    client->send(VST3LiveCommand(Operation::stop));
    client->send(livePlay(2));
    // With no verified host, all three commands are held in the client.
    EXPECT_EQ(client->waitingCount(), 3u);
    auto peer = admitted();
    // Sent straight after verification; it must not overtake the three that were waiting.
    client->send(livePlay(3));
    ASSERT_TRUE(waitFor([&] { return peer->commands().size() == 4; }));
    EXPECT_EQ(liveLines(peer->commands()), (std::vector<std::string>{"play 1", "stop", "play 2", "play 3"}));
    EXPECT_EQ(client->waitingCount(), 0u);

    const VST3HostRequest job = jobs.requests().at(0);
    EXPECT_EQ(job.operation, VST3HostRequest::Operation::live);
    EXPECT_EQ(job.socketPort, client->listeningPort());
    EXPECT_EQ(job.chain, EffectChain{});
    EXPECT_EQ(job.sessionDirectory->parent_path(), TempDirectory::root());
    // The session folder is open to its owner and to nobody else.
    EXPECT_EQ(fs::status(*job.sessionDirectory).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(LiveClient, ARefusedFirstMessageDeliversNothingAndALaterRightHelloGetsTheQueue) {
    // Each entry is a first message that must get its sender refused. The last is a frame cut to
    // its first five bytes, so the client has to give up on it by time rather than by content.
    const std::pair<const char*, std::string> firsts[] = {
        {"another token", VST3LiveWire::frame(VST3LiveHello{randomUUIDString()})},
        {"unreadable", VST3LiveWire::framed("{\"token\":7}")},
        {"a status", VST3LiveWire::frame(VST3LiveStatus{})},
        {"larger than a greeting", VST3LiveWire::framed(std::string(VST3LiveWire::largestGreeting + 1, ' '))},
        {"nothing in time", std::string(VST3LiveWire::framed("{}"), 0, 5)},
    };
    const auto patience = client->helloWithin;
    for (const auto& [name, first] : firsts) {
        // Starting again replaces the previous round's session, so every case has a fresh port,
        // token and queue.
        client->start({});
        client->send(livePlay(7));
        // Only the silent peer is given a short time; the host, the usual one.
        client->helloWithin = std::string(name) == "nothing in time" ? std::chrono::milliseconds(100) : patience;
        auto refused = connect();
        refused->raw(first);
        ASSERT_TRUE(pump([&] { return refused->ended(); })) << name;
        // The refused peer must not have seen the waiting play, which is still there for the right
        // host below.
        EXPECT_TRUE(refused->commands().empty()) << name;
        EXPECT_TRUE(client->isLive()) << name;
        EXPECT_FALSE(client->isConnected()) << name;

        client->helloWithin = patience;
        auto host = admitted();
        ASSERT_TRUE(waitFor([&] { return host->commands().size() == 1; })) << name;
        EXPECT_EQ(liveLines(host->commands()), std::vector<std::string>{"play 7"}) << name;
    }
    // Neither a refused peer nor starting over a running session tells the handler anything.
    EXPECT_TRUE(statuses.empty());
}

TEST_F(LiveClient, ASecondConnectionIsRefusedAtOnceWhetherOrNotTheFirstIsVerified) {
    // The first connection holds the place from the moment it is taken in, even before it has
    // given a token.
    for (const bool verifiedFirst : {false, true}) {
        client->start({});
        auto first = connect();
        if (verifiedFirst) {
            first->hello(token());
            ASSERT_TRUE(pump([&] { return client->isVerified(); }));
        } else {
            ASSERT_TRUE(pump([&] { return client->isConnected(); }));
        }
        auto second = connect();
        ASSERT_TRUE(pump([&] { return second->ended(); })) << verifiedFirst;
        // The right token does not help a connection that has already been refused; the play below
        // goes to the first one.
        second->hello(token());
        if (!verifiedFirst) first->hello(token());
        ASSERT_TRUE(pump([&] { return client->isVerified(); }));
        client->send(livePlay(1));
        ASSERT_TRUE(waitFor([&] { return first->commands().size() == 1; })) << verifiedFirst;
        EXPECT_TRUE(second->commands().empty());
        EXPECT_FALSE(first->ended());
    }
}

TEST_F(LiveClient, TheLateEndOfARefusedConnectionLeavesTheAdmittedOneWorking) {
    client->start({});
    client->send(livePlay(1));
    auto impostor = connect();
    ASSERT_TRUE(pump([&] { return client->isConnected(); }));
    // A well-formed greeting with a wrong token, followed at once by a close, leaves the client
    // two reasons to end this channel. The second may arrive when another connection is already in
    // place.
    impostor->hello(randomUUIDString());
    impostor->close();
    // The wrong hello waits on the queue; the host's connection comes in
    // behind it, so whatever the refused channel reports afterwards arrives
    // once the host's connection is admitted.
    ASSERT_TRUE(waitFor([&] { return queue.pendingCount() >= 1; }));
    auto host = connect();
    ASSERT_TRUE(waitFor([&] { return queue.pendingCount() >= 2; }));
    // Both events run in the order they came: the wrong hello frees the place, then the host's
    // connection takes it. The other way round, the host would be turned away as a second
    // connection.
    queue.runPending();
    host->hello(token());
    ASSERT_TRUE(pump([&] { return client->isVerified(); }));
    ASSERT_TRUE(waitFor([&] { return host->commands().size() == 1; }));
    // Let every late event of the impostor's channel arrive.
    ASSERT_TRUE(pump([&] { return queue.pendingCount() == 0; }));
    client->send(livePlay(2));
    ASSERT_TRUE(waitFor([&] { return host->commands().size() == 2; }));
    EXPECT_EQ(liveLines(host->commands()), (std::vector<std::string>{"play 1", "play 2"}));
    EXPECT_TRUE(client->isVerified());
    EXPECT_TRUE(client->isLive());
    EXPECT_TRUE(statuses.empty());
}

TEST_F(LiveClient, AfterAFailedSessionSendAsksForAStartUntilTheNextStart) {
    client->start({});
    auto host = admitted();
    jobs.finish("The plug-in stopped unexpectedly.");
    ASSERT_TRUE(pump([&] { return !client->isLive(); }));
    EXPECT_EQ(client->session(), VST3LiveSession(VST3LiveFailed{"The plug-in stopped unexpectedly."}));
    ASSERT_EQ(statuses.size(), 1u);
    // The closing status carries the job's sentence and nothing else.
    EXPECT_EQ(statuses[0], (VST3LiveStatus{{}, {}, {}, 0, {}, "The plug-in stopped unexpectedly."}));
    // Tried twice, since the refusal must last and not be used up by the first attempt.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(test::failureOf<VST3Error>([&] { client->send(livePlay(1)); }), VST3LiveClient::notStarted);
    client->start({});
    EXPECT_EQ(test::failureOf<VST3Error>([&] { client->send(livePlay(1)); }), "");
    // Just the last play waits; the two refused ones were not queued.
    EXPECT_EQ(client->waitingCount(), 1u);
}

TEST_F(LiveClient, ASnapshotEndsWithTheAnswersChainOrItsError) {
    EffectSlot slot;
    slot.id = randomUUIDString();
    slot.plugin = {"/p/Echo.vst3", "ABCD", "Echo", PluginKind::effect};
    struct Answer {
        const char* name;
        std::optional<EffectChain> chain;
        std::optional<std::string> error;
        std::string outcome;
    };
    // The middle case answers the request with neither a chain nor an error, which the client
    // turns into its own sentence.
    const Answer answers[] = {
        {"a chain", EffectChain{slot, slot}, std::nullopt, "2 slots"},
        {"nothing", std::nullopt, std::nullopt, VST3LiveClient::noSettings},
        {"an error", std::nullopt, "The plug-in crashed.", "The plug-in crashed."},
    };
    client->start({});
    auto host = admitted();
    for (const Answer& answer : answers) {
        std::optional<std::string> outcome;
        client->snapshot([&](VST3LiveClient::SnapshotResult result) { outcome = snapshotOutcome(result); });
        const std::string id = snapshotRequest(*host);
        // The request's id is what ties the answer to the snapshot. The playing fields are filled
        // in to show that the handler gets the status unchanged.
        VST3LiveStatus status{id, randomUUIDString(), 4, 1.5, answer.chain, answer.error};
        host->status(status);
        ASSERT_TRUE(pump([&] { return outcome.has_value(); })) << answer.name;
        EXPECT_EQ(*outcome, answer.outcome) << answer.name;
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back(), status) << answer.name;
        // An answered request is forgotten, so the next round starts with none pending.
        EXPECT_EQ(client->pendingSnapshots(), 0u);
    }
}

TEST_F(LiveClient, AnAnswerToNoRequestOnlyReachesTheHandler) {
    client->start({});
    auto host = admitted();
    std::optional<std::string> outcome;
    client->snapshot([&](VST3LiveClient::SnapshotResult result) { outcome = snapshotOutcome(result); });
    snapshotRequest(*host);
    // Carries a chain, so that the unknown id is the one thing keeping it from answering the
    // snapshot.
    VST3LiveStatus stray;
    stray.requestID = randomUUIDString();
    stray.chain = EffectChain{};
    host->status(stray);
    ASSERT_TRUE(pump([&] { return statuses.size() == 1; }));
    EXPECT_EQ(statuses[0], stray);
    EXPECT_FALSE(outcome);
    EXPECT_EQ(client->pendingSnapshots(), 1u);
    // Statuses that cannot be read are dropped; the session goes on.
    host->raw(VST3LiveWire::framed("{}"));
    // Sent behind the unreadable one, so once it arrives the other has been dealt with. A count of
    // two shows that the unreadable one never reached the handler.
    host->status(VST3LiveStatus{});
    ASSERT_TRUE(pump([&] { return statuses.size() == 2; }));
    client->close();
    // The callback has run by the time close() returns; the queue is not needed.
    EXPECT_EQ(outcome, "cancelled");
}

TEST_F(LiveClient, ASnapshotWithNothingRunningFailsAtOnceAndLeavesNothingPending) {
    std::optional<std::string> outcome;
    client->snapshot([&](VST3LiveClient::SnapshotResult result) { outcome = snapshotOutcome(result); });
    // The callback is called from within snapshot() itself, and the empty queue below shows that
    // no timeout was left behind.
    EXPECT_EQ(outcome, VST3LiveClient::notStarted);
    EXPECT_EQ(client->pendingSnapshots(), 0u);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(LiveClient, AnUnansweredSnapshotFailsAfterThirtySeconds) {
    client->start({});
    std::optional<std::string> outcome;
    // Asked before the host connected: the request waits in the queue first.
    client->snapshot([&](VST3LiveClient::SnapshotResult result) { outcome = snapshotOutcome(result); });
    auto host = admitted();
    snapshotRequest(*host);
    // Time on the manual queue moves by hand: after 29 seconds the request is still open, and one
    // more second reaches the limit of 30.
    queue.advance(29s);
    EXPECT_FALSE(outcome);
    queue.advance(1s);
    EXPECT_EQ(outcome, VST3LiveClient::noSettings);
    EXPECT_EQ(client->pendingSnapshots(), 0u);
    // Running out of time fails the request, not the session.
    EXPECT_TRUE(client->isLive());
}

TEST_F(LiveClient, CloseFailsAWaitingSnapshotAsCancelledAndCallsNoHandler) {
    client->start({});
    auto host = admitted();
    std::optional<std::string> outcome;
    client->snapshot([&](VST3LiveClient::SnapshotResult result) { outcome = snapshotOutcome(result); });
    client->close();
    EXPECT_EQ(outcome, "cancelled");
    EXPECT_EQ(client->session(), VST3LiveSession(VST3LiveStopped{}));
    ASSERT_TRUE(pump([&] { return host->ended() && jobs.cancelled() == 1; }));
    ASSERT_TRUE(waitFor([&] { return liveFolders().empty(); }));
    // Goes past the 30 second limit of the cancelled snapshot, so a timer left behind would show
    // itself.
    queue.advance(31s);
    EXPECT_TRUE(statuses.empty());
}

TEST_F(LiveClient, TheJobEndingAfterTheConnectionEndedGivesOneClosingStatus) {
    client->start({});
    auto host = admitted();
    std::optional<std::string> outcome;
    client->snapshot([&](VST3LiveClient::SnapshotResult result) { outcome = snapshotOutcome(result); });
    host->close();
    // With the connection gone nobody can answer, so the snapshot fails now and does not wait for
    // its time limit.
    ASSERT_TRUE(pump([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome, VST3LiveClient::noSettings);
    // How the host ended is the job's to say: the session waits for it.
    EXPECT_TRUE(client->isLive());
    EXPECT_TRUE(statuses.empty());
    jobs.finish();
    ASSERT_TRUE(pump([&] { return !client->isLive() && liveFolders().empty(); }));
    EXPECT_EQ(client->session(), VST3LiveSession(VST3LiveStopped{}));
    // Lets any timer still set run out; the session must not be closed a second time.
    queue.advance(31s);
    EXPECT_EQ(statuses, std::vector<VST3LiveStatus>{VST3LiveStatus{}});
}

// The host answers, closes and exits, and its job's end reaches the queue
// before the connection's reader has passed the answer on: the answer still
// counts, and the session ends with the connection.
TEST_F(LiveClient, AJobEndingBeforeTheHostsLastAnswerArrivesKeepsTheAnswer) {
    client->start({});
    auto host = admitted();
    std::optional<std::string> outcome;
    client->snapshot([&](VST3LiveClient::SnapshotResult result) { outcome = snapshotOutcome(result); });
    const std::string id = snapshotRequest(*host);
    // From here until the answer is sent the queue is not run, so the job's end stays ahead of the
    // answer in it. Using pump() for the wait below would handle that end too early.
    jobs.finish();
    // The job's thread removes the folder after posting its end.
    ASSERT_TRUE(waitFor([&] { return liveFolders().empty(); }));
    const VST3LiveStatus answer{id, std::nullopt, std::nullopt, 0, EffectChain{}, std::nullopt};
    host->status(answer);
    host->close();
    ASSERT_TRUE(pump([&] { return !client->isLive(); }));
    EXPECT_EQ(outcome, "0 slots");
    EXPECT_EQ(client->session(), VST3LiveSession(VST3LiveStopped{}));
    // The answer reaches the handler first and the empty closing status after it.
    EXPECT_EQ(statuses, (std::vector<VST3LiveStatus>{answer, VST3LiveStatus{}}));
}

// A connection that outlives its job (a child of the host holding it) does
// not keep the session: it ends a moment after the job did.
TEST_F(LiveClient, AConnectionThatOutlivesItsJobEndsTheSessionAMomentLater) {
    client->start({});
    auto host = admitted();
    std::optional<std::string> outcome;
    client->snapshot([&](VST3LiveClient::SnapshotResult result) { outcome = snapshotOutcome(result); });
    // Taken but never answered, so the snapshot is still open when the session ends.
    snapshotRequest(*host);
    jobs.finish();
    ASSERT_TRUE(waitFor([&] { return liveFolders().empty(); }));
    queue.runPending();  // the job's end, posted before the folder went
    EXPECT_TRUE(client->isLive());
    // The host's connection is still open here; the time allowed for last words is what ends the
    // session and fails the snapshot.
    queue.advance(client->lastWordsWithin);
    EXPECT_FALSE(client->isLive());
    EXPECT_EQ(outcome, VST3LiveClient::noSettings);
    EXPECT_EQ(statuses, std::vector<VST3LiveStatus>{VST3LiveStatus{}});
}

TEST_F(LiveClient, AHostThatCrashedAfterItsConnectionClosedFailsTheSession) {
    client->start({});
    auto host = admitted();
    host->close();  // a crashed process's socket closes as cleanly as a finished one's
    // Waits until the client has handled the close, so that the job's failure is sure to come
    // second. The session must not have settled on a clean stop by then.
    ASSERT_TRUE(pump([&] { return !client->isConnected(); }));
    jobs.finish("The plug-in stopped unexpectedly.");
    ASSERT_TRUE(pump([&] { return !client->isLive(); }));
    EXPECT_EQ(client->session(), VST3LiveSession(VST3LiveFailed{"The plug-in stopped unexpectedly."}));
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].error, "The plug-in stopped unexpectedly.");
    ASSERT_TRUE(pump([&] { return liveFolders().empty(); }));
}

TEST_F(LiveClient, StartingTwiceCancelsTheFirstJobAndRemovesItsFolder) {
    client->start({});
    // Waits for the first job to start. Without that, the request read below might not exist yet,
    // and the order of the two requests would not be fixed.
    const std::string firstToken = token();
    const fs::path firstFolder = *jobs.requests()[0].sessionDirectory;
    EXPECT_TRUE(fs::is_directory(firstFolder));
    client->start({});
    ASSERT_TRUE(waitFor([&] { return jobs.requests().size() == 2; }));
    const VST3HostRequest second = jobs.requests()[1];
    // The first job's end is not run from the queue yet, so cancelling the job and removing its
    // folder must not depend on the queue.
    ASSERT_TRUE(waitFor([&] { return jobs.cancelled() == 1 && !fs::exists(firstFolder); }));
    EXPECT_NE(*second.sessionDirectory, firstFolder);
    EXPECT_NE(*second.socketToken, firstToken);
    EXPECT_TRUE(fs::is_directory(*second.sessionDirectory));
    EXPECT_EQ(client->session(), VST3LiveSession(VST3LiveRunning{*second.sessionDirectory}));
    // The first job's end, cancelled, touches nothing.
    queue.runPending();
    EXPECT_TRUE(client->isLive());
    EXPECT_TRUE(statuses.empty());
}

TEST_F(LiveClient, AListenerThatCannotBeMadeLeavesAFailedSessionAndNoFolder) {
    VST3LiveClient::Parts parts = jobs.parts();
    // Fails as a process with no descriptors left would, before any job could be given a port.
    parts.makeListener = []() -> std::unique_ptr<VST3LiveListener> { throw PosixError("socket", EMFILE); };
    const auto failing = VST3LiveClient::make(queue, parts);
    // The error goes to the caller and is also kept as the failed session's sentence. Later sends
    // are refused in the same way as with no session.
    EXPECT_THROW(failing->start({}), PosixError);
    EXPECT_EQ(failing->session(), VST3LiveSession(VST3LiveFailed{PosixError("socket", EMFILE).what()}));
    EXPECT_TRUE(liveFolders().empty());
    EXPECT_EQ(test::failureOf<VST3Error>([&] { failing->send(livePlay(1)); }), VST3LiveClient::notStarted);
    EXPECT_TRUE(jobs.requests().empty());
}

}  // namespace
}  // namespace velk
