/*
 * Runs a real EffectsWorkbench and a real VST3LiveClient against fakes for the desktop, the
 * plug-ins and the live host, all in the test's process. Tests call the workbench directly and
 * answer its panels by calling the stored callbacks. Plug-in reads, renders and live sessions run
 * off the test's thread, and what they post waits in a manual queue until the test runs it, mostly
 * through runUntil. The fakes guard the records they share with those threads by locks and hand
 * out copies. Teardown has an order: held work is released first, then the workbench goes, then
 * the live client is closed.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveChannel.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveClient.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveCommand.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveStatus.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3Loopback.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Effects/EffectsWorkbench.hpp"

namespace velk::test {

// The desktop as the workbench meets it: a window, panels and menus that
// wait for the test's answer.
class WorkbenchPlatform final : public AppPlatform {
public:
    bool copyText(const std::string&) override { return true; }
    bool hasWindow() const override { return window; }
    void chooseSaveFile(const FileSavePanel& panel, FileAnswer answer) override {
        // The panel is kept for checking and its callback for answering. A later save panel
        // replaces the callback but adds to the list, so fileAnswer belongs to the last one asked
        // for.
        savePanels.push_back(panel);
        fileAnswer = std::move(answer);
    }
    void chooseFolder(const FolderPanel& panel, FolderAnswer answer) override {
        folderPanels.push_back(panel);
        folderAnswer = std::move(answer);
    }
    void popUpMenu(const std::vector<std::string>& titles, MenuAnswer answer) override {
        menus.push_back(titles);
        menuAnswer = std::move(answer);
    }

    bool window = true;
    std::vector<FileSavePanel> savePanels;
    std::vector<FolderPanel> folderPanels;
    std::vector<std::vector<std::string>> menus;
    // These callbacks are set only once a panel or menu has been asked for. A test should check
    // that one came up before it answers.
    FileAnswer fileAnswer;
    FolderAnswer folderAnswer;
    MenuAnswer menuAnswer;
};

// Plug-in reads, slot making and renders that count their calls and can be
// held at a gate, so a test can act while one runs.
class WorkbenchPlugins {
public:
    // Keys must match the path the workbench passes, trailing slash included: "/p/Gain.vst3/" and
    // "/p/Gain.vst3" are different paths to the map. It is read without the lock, so fill it
    // before the work that looks into it starts.
    std::map<std::filesystem::path, std::vector<VST3Plugin>> bundles;
    std::set<std::string> failingRenders;  // sample file names
    // Goes up before the gate, so a read that is still held is counted already.
    std::atomic<int> reads{0};

    // Reads (or renders) wait from now on until released.
    void hold() {
        const std::lock_guard guard(lock_);
        held_ = true;
    }
    // Only the render of this sample file waits, until released.
    void holdRenderOf(const std::string& fileName) {
        const std::lock_guard guard(lock_);
        heldRender_ = fileName;
    }
    void release() {
        {
            const std::lock_guard guard(lock_);
            held_ = false;
            heldRender_.reset();
        }
        // Wakes all waiters, because several reads can be held at once, as when a rescan overtakes
        // a running one.
        opened_.notify_all();
    }
    // Counts the calls blocked at the gate. A call that goes straight through raises and lowers
    // the count under one hold of the lock, so it is not seen here; a value of 1 means that a call
    // has really stopped.
    int waiting() {
        const std::lock_guard guard(lock_);
        return waiting_;
    }
    std::vector<EffectsWorkbench::BounceWrite> writes() {
        const std::lock_guard guard(lock_);
        return writes_;
    }

    EffectsWorkbench::Parts parts() {
        EffectsWorkbench::Parts parts;
        // The token is ignored, so a cancelled read still returns its classes once released, and
        // it is up to the workbench to drop them. The look-up comes after the gate. An unknown
        // bundle throws, while a known one with an empty list returns no classes.
        parts.readPlugins = [this](const std::filesystem::path& bundle, const CancelToken*) {
            ++reads;
            pass();
            const auto found = bundles.find(bundle);
            if (found == bundles.end()) throw VST3Error::message("The plug-in bundle could not be opened.");
            return found->second;
        };
        // Neither counts nor waits at the gate: holding plug-ins stops reads and renders, not the
        // making of a slot.
        parts.makeSlot = [](const VST3Plugin& plugin, const CancelToken*) {
            return EffectSlot::make(plugin, {VST3Parameter{1, "Gain", 0.5, 0}});
        };
        parts.write = [this](const EffectsWorkbench::BounceWrite& job, const CancelToken* cancel) {
            pass(job.source.filename().string());
            // Tested after the gate, so a cancel that came while the render was held is seen as
            // soon as it is let go, before anything is recorded or written.
            if (cancel && cancel->isCancelled()) throw CancellationError();
            {
                const std::lock_guard guard(lock_);
                // Recorded before the failure below, so writes() also lists renders that then
                // fail. Cancelled ones are absent.
                writes_.push_back(job);
            }
            if (failingRenders.contains(job.source.filename().string())) {
                throw VST3Error::message("The plug-in failed to process audio.");
            }
            // Puts a real file at the destination, so tests can look for it and later free names
            // meet a taken one.
            FileBytes::writeAtomically(job.destination, "RIFF");
        };
        // Time stands still, so nothing the workbench does can depend on how long a test takes.
        parts.clock = [] { return 0.0; };
        return parts;
    }

private:
    void pass(const std::string& render = {}) {
        std::unique_lock guard(lock_);
        ++waiting_;
        // An empty heldRender_ differs from every name, so without a hold each call passes. With
        // "S3.wav" held, "S2.wav" goes through and "S3.wav" waits; reads pass no file name, so
        // only hold() stops them.
        opened_.wait(guard, [&] { return !held_ && heldRender_ != render; });
        --waiting_;
    }

    std::mutex lock_;
    std::condition_variable opened_;
    bool held_ = false;
    std::optional<std::string> heldRender_;
    int waiting_ = 0;
    std::vector<EffectsWorkbench::BounceWrite> writes_;
};

// The plug-in host's end of live sessions, in the test's process: each live
// job connects back, greets with its token, keeps every command and answers
// snapshots with `hostChain` (or the chain of its start), until cancelled.
class WorkbenchLiveHost {
public:
    VST3LiveClient::Parts parts() {
        VST3LiveClient::Parts parts;
        // The job lasts as long as its session: run blocks until the token is cancelled. It uses
        // this object throughout, so the client has to be closed before the host is destroyed.
        parts.runJob = [this](const VST3HostRequest& request, const std::optional<std::filesystem::path>&,
                              const CancelToken& cancel) { run(request, cancel); };
        return parts;
    }
    std::vector<VST3LiveCommand> commands() {
        const std::lock_guard guard(lock_);
        return commands_;
    }
    std::vector<VST3LiveCommand> commandsOf(VST3LiveCommand::Operation operation) {
        std::vector<VST3LiveCommand> found;
        // Works on the copy from commands(), which takes the lock itself. Taking it here as well
        // would deadlock, since the mutex is not recursive.
        for (const VST3LiveCommand& command : commands()) {
            if (command.operation == operation) found.push_back(command);
        }
        return found;
    }
    // Counts sessions ever started, not those open now, so a restart shows as 2.
    int sessions() {
        const std::lock_guard guard(lock_);
        return sessions_;
    }
    // A status from the running session's host.
    void status(const VST3LiveStatus& status) {
        const std::lock_guard guard(lock_);
        if (current_) current_->send(status);
    }
    void setHostChain(EffectChain chain) {
        const std::lock_guard guard(lock_);
        hostChain_ = std::move(chain);
    }

private:
    void run(const VST3HostRequest& request, const CancelToken& cancel) {
        {
            const std::lock_guard guard(lock_);
            ++sessions_;
            // Filled only while empty, so a chain given through setHostChain is not overwritten by
            // the one a session starts with.
            if (!hostChain_ && request.chain) hostChain_ = request.chain;
        }
        auto connection = VST3Loopback::connection(*request.socketPort);
        if (!connection) throw VST3Error::message("no connection");
        // The message callback has to reply on the channel it is built into, which does not exist
        // yet. It reaches it through this holder, and weakly, because a strong pointer would make
        // the channel keep itself alive.
        auto answering = std::make_shared<std::weak_ptr<VST3LiveChannel>>();
        auto channel = std::make_shared<VST3LiveChannel>(
                std::move(*connection), "live-test",
                [this, answering](std::string message) {
                    const VST3LiveCommand command = VST3LiveCommand::decoded(message);
                    std::optional<EffectChain> answer;
                    {
                        // The chain is copied under the lock and the reply is sent after the lock
                        // is released, so sending never blocks a test that reads the commands.
                        const std::lock_guard guard(lock_);
                        commands_.push_back(command);
                        answer = hostChain_;
                    }
                    if (command.operation == VST3LiveCommand::Operation::snapshot) {
                        VST3LiveStatus status;
                        // The reply carries the id of its request, so the client can tell which
                        // snapshot it answers.
                        status.requestID = command.requestID;
                        status.chain = answer;
                        if (const auto open = answering->lock()) open->send(status);
                    }
                },
                [](const std::optional<std::string>&) {});
        *answering = channel;
        channel->start();
        channel->send(VST3LiveHello{*request.socketToken});
        {
            const std::lock_guard guard(lock_);
            current_ = channel;
        }
        const int waker = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        cancel.addWaker(waker);
        // The token is tested before the first poll, so a cancel that came before the waker was
        // added is not missed. It is tested again after each wake-up, so an interrupted poll only
        // goes round once more.
        while (!cancel.isCancelled()) {
            pollfd wait{waker, POLLIN, 0};
            ::poll(&wait, 1, -1);
        }
        // Removed before the descriptor is closed, so the token cannot write to a number that has
        // since been given to something else.
        cancel.removeWaker(waker);
        ::close(waker);
        {
            const std::lock_guard guard(lock_);
            // A newer session may have put its own channel here already; only this session's
            // channel is cleared.
            if (current_ == channel) current_.reset();
        }
        channel.reset();
        throw CancellationError();
    }

    std::mutex lock_;
    std::vector<VST3LiveCommand> commands_;
    std::optional<EffectChain> hostChain_;
    std::shared_ptr<VST3LiveChannel> current_;
    int sessions_ = 0;
};

class EffectsWorkbenchTest : public ::testing::Test {
protected:
    EffectsWorkbenchTest() {
        EffectsWorkbench::Parts parts = plugins.parts();
        // Scans look only into the test's own folder, so plug-ins installed on the machine do not
        // change the counts. The folder does not exist until a test creates it.
        parts.pluginFolders = std::vector<std::filesystem::path>{folder / "plugins"};
        parts.catalogFile = folder / "plugins.json";
        // The fixture keeps the same client that the workbench gets, so tests can ask it about the
        // session directly.
        live = VST3LiveClient::make(queue, liveHost.parts());
        parts.live = live;
        workbench = EffectsWorkbench::make(queue, preferences, platform, std::move(parts));
        workbench->setSinks(sinks());
    }
    ~EffectsWorkbenchTest() override {
        // A test that stopped early may have left a call at the gate. It is let go first, so
        // background work can finish before the members are destroyed.
        plugins.release();
        // The sinks write into the lists declared after the workbench, and those are destroyed
        // before it. Dropping the fixture's hold here, while they still exist, keeps late reports
        // from reaching dead members.
        workbench.reset();
        live->close();
        queue.runPending();
    }

    EffectsControls::Sinks sinks() {
        EffectsControls::Sinks given;
        given.error = [this](const std::string& text) { errors.push_back(text); };
        given.status = [this](const std::string& text) { statuses.push_back(text); };
        given.playback = [this](const PlaybackState& state) { playbacks.push_back(state); };
        given.preview = [this](const SampleRecord& sample) { previewed.push_back(sample.id); };
        given.picture = [this] { ++pictures; };
        return given;
    }

    // Runs what background work posts until `done` holds; false after
    // twenty seconds (a bound for a broken build, never what is tested).
    template <class Done>
    bool runUntil(Done done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < giveUp) {
            // The queue is emptied before the condition is tested, so it runs at least once even
            // if the condition holds already. Work posted after that last round stays queued,
            // which is why some tests call runPending again.
            queue.runPending();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    bool idle() { return !workbench->effectsActivity().isBusy(); }

    static VST3Plugin plugin(const std::string& bundle, const std::string& id, const std::string& name,
                             PluginKind kind = PluginKind::effect) {
        return VST3Plugin{bundle, id, name, kind};
    }
    // Only the record is made, no audio file: the fake render uses just the file name of the
    // source. The name therefore decides which render is held or fails.
    SampleRecord sample(std::int64_t id, const std::string& name) {
        SampleRecord record{};
        record.id = id;
        record.name = name;
        record.rootPath = folder.path().string();
        record.relPath = name + ".wav";
        return record;
    }
    // A chain of fresh slots, set and settled.
    void holdChain(std::vector<std::string> names) {
        EffectChain chain;
        for (const std::string& name : names) {
            // One name serves as bundle, class id and title. Each slot starts with a single
            // parameter at 0.5, so tests can tell a changed value from the first one.
            chain.push_back(EffectSlot::make(plugin("/p/" + name + ".vst3", name, name), {VST3Parameter{1, "Gain", 0.5, 0}}));
        }
        workbench->setChain(chain);
    }
    bool connected() { return live->isVerified(); }

    // Declared first and so destroyed last, after the members that may still use paths inside it.
    TempDir folder{"workbench"};
    ManualMainQueue queue;
    InMemoryPreferences preferences;
    WorkbenchPlatform platform;
    WorkbenchPlugins plugins;
    WorkbenchLiveHost liveHost;
    std::shared_ptr<VST3LiveClient> live;
    std::shared_ptr<EffectsWorkbench> workbench;
    std::vector<std::string> errors;
    std::vector<std::string> statuses;
    std::vector<PlaybackState> playbacks;
    std::vector<std::int64_t> previewed;
    int pictures = 0;
};

}  // namespace velk::test
