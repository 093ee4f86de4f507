// The live session's editor on a real X server: LiveHost in this process on
// a manual output, the manual main queue and the test listener, with the
// test plug-ins' view class.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "HostUI/LiveHost.hpp"
#include "HostUI/NativeEditor.hpp"
#include "LiveTestListener.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Playback/AudioOutput.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

#include <QTest>

#include "EditorWindowFixture.hpp"

namespace {

using namespace std::chrono_literals;
using velk::VST3LiveCommand;
using velk::VST3LiveStatus;
using Operation = VST3LiveCommand::Operation;

// Runs a live host inside the test process and drives it with commands from a listener, then
// checks the statuses that come back. Three things have to move for anything to happen: Qt's
// events, the manual main queue and virtual time, and turnUntil moves all of them. SetUp connects
// the host and waits for its first status, so each test starts from a settled session. Tests note
// the number of statuses before they act and wait for it to grow.
struct LiveEditor : ::testing::Test {
    velk::test::TempDir folder{"live-editor"};
    velk::test::LiveTestListener listener;
    velk::ManualMainQueue queue;
    velk::EffectChain chain{editortest::vst3Slot(velktest::TestClass::View, "View")};
    std::shared_ptr<velkhost::LiveHost> host;
    // Filled by the callback given to connect, so it stays empty as long as the host has not
    // handed over a reply.
    std::optional<velk::VST3HostReply> reply;

    void SetUp() override {
        velk::VST3HostRequest request;
        request.operation = velk::VST3HostRequest::Operation::live;
        request.chain = chain;
        request.socketPort = listener.port();
        request.socketToken = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
        request.heartbeat = folder / "heartbeat";
        velkhost::LiveHost::Parts parts;
        parts.queue = &queue;
        parts.output = std::make_unique<velk::ManualOutput>(44100);
        parts.windows = true;
        // The host reads its clock from the queue, so its time passes only when turnUntil advances
        // it, however long the test really takes.
        parts.now = [this] { return velkhost::LiveHost::Clock::time_point(queue.now()); };
        host = velkhost::LiveHost::make(request, std::move(parts));
        host->connect([this](velk::VST3HostReply given) { reply = std::move(given); });
        // Later tests count statuses from here, so the first one must be in before they start. If
        // it does not come, the failed assertion keeps the test body from running.
        ASSERT_TRUE(turnUntil([&] { return listener.statuses().size() == 1; }));
    }
    void TearDown() override {
        host.reset();
        // Objects given to deleteLater wait for a deferred delete event, which processEvents can
        // hold back when no event loop is running. Sending these events by hand lets such objects
        // go before the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Qt's events, the main queue and `by` of virtual time, until it holds.
    bool turnUntil(const std::function<bool()>& holds, std::chrono::milliseconds by = 0ms) {
        // The queue advances before each check, so the condition sees what that advance ran. At
        // the default of 0 ms virtual time stands still, while the limit in waitFor is always real
        // time.
        return editortest::waitFor([&] {
            queue.advance(by);
            return holds();
        });
    }
    void command(const VST3LiveCommand& given) {
        // The count is taken before sending, so a command received at once is not missed. This
        // waits for receipt only: a window that opens as a result is awaited by the test.
        const auto before = host->receivedCount();
        listener.send(given);
        ASSERT_TRUE(turnUntil([&] { return host->receivedCount() > before; }));
    }
    VST3LiveCommand editOf() const {
        VST3LiveCommand edit(Operation::edit);
        // The id comes from the same chain that SetUp put in the request, so it names an effect
        // the host has.
        edit.effectID = chain[0].id;
        return edit;
    }
};

TEST_F(LiveEditor, OpensOneEditorReportsItsEditsAndClosesOnRequest) {
    command(editOf());
    ASSERT_TRUE(turnUntil([&] { return host->editorWindow() && host->editorWindow()->isVisible(); }));
    velkhost::NativeEditor* window = host->editorWindow();
    // A second edit while one is open is ignored.
    command(editOf());
    EXPECT_EQ(host->editorWindow(), window);

    // An edit in the plug-in's view is reported by the next poll with the
    // edited value.
    editortest::PluginLog log;
    log.clear();
    // Taken before the gain message, so that the status reporting it is counted as new.
    const std::size_t before = listener.statuses().size();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    editortest::sendSetGain(display, editortest::childrenOf(display, static_cast<Window>(window->container()->winId())),
                            500);
    XCloseDisplay(display);
    ASSERT_TRUE(log.waitFor("View.component.view.set(gain=0.5)"));
    // Polling depends on virtual time, so each turn moves it by 5 ms. With the default of 0 the
    // next poll would not come due.
    ASSERT_TRUE(turnUntil([&] { return listener.statuses().size() > before; }, 5ms));
    // A copy, because the listener's list goes on growing while the references below point into
    // this status.
    const VST3LiveStatus changed = listener.statuses().back();
    ASSERT_TRUE(changed.chain);
    EXPECT_FALSE(changed.error);
    const auto& parameters = changed.chain->front().parameters;
    const auto gain = std::find_if(parameters.begin(), parameters.end(),
                                   [](const velk::VST3Parameter& parameter) { return parameter.id == 0; });
    ASSERT_NE(gain, parameters.end());
    EXPECT_DOUBLE_EQ(gain->value, 0.5);

    command(VST3LiveCommand(Operation::closeEditor));
    ASSERT_TRUE(turnUntil([&] { return !host->editorOpen(); }));
    // The edit's status was number before + 1, so only a count above that shows that closing sent
    // one of its own.
    ASSERT_TRUE(turnUntil([&] { return listener.statuses().size() > before + 1; }));
    const VST3LiveStatus closed = listener.statuses().back();
    ASSERT_TRUE(closed.chain);
    EXPECT_EQ(closed.chain->size(), 1u);
    EXPECT_FALSE(closed.error);
    // Closing the editor does not end the session, so no final reply may have arrived.
    EXPECT_FALSE(reply);
}

TEST_F(LiveEditor, SpacePlaysTheLastSampleAgainAndControlPeriodStopsIt) {
    const auto source = folder / "one.wav";
    // Two channels of 44100 samples each make 88200 values, one second at the output's own rate.
    ASSERT_TRUE(velk::test::writeSoundFile(source, velk::test::SoundFormat::wavFloat, 44100, 2,
                                           std::vector<float>(2 * 44100, 0.25f)));
    VST3LiveCommand play(Operation::play);
    play.source = source;
    play.sampleID = 9;
    command(play);
    ASSERT_TRUE(turnUntil([&] { return host->sampleID() == 9; }));
    command(VST3LiveCommand(Operation::stop));
    // Playback must have ended here, or the sample id seen after the space key would prove
    // nothing.
    ASSERT_FALSE(host->sampleID());
    command(editOf());
    // Keys reach the focus of the active window, as a user's would.
    ASSERT_TRUE(turnUntil([&] { return host->editorWindow() && host->editorWindow()->isActiveWindow(); }));
    // Counted only once the window is active, so statuses sent while the editor was opening are
    // less likely to pass for the key's.
    std::size_t before = listener.statuses().size();
    QTest::keyClick(host->editorWindow()->container(), Qt::Key_Space);
    ASSERT_TRUE(turnUntil([&] { return host->sampleID() == 9 && listener.statuses().size() > before; }));
    EXPECT_TRUE(listener.statuses().back().playbackToken);
    before = listener.statuses().size();
    QTest::keyClick(host->editorWindow()->container(), Qt::Key_Period, Qt::ControlModifier);
    ASSERT_TRUE(turnUntil([&] { return listener.statuses().size() > before; }));
    // The whole status is compared with a default one, so a chain, token or error left in it fails
    // the test.
    EXPECT_EQ(listener.statuses().back(), VST3LiveStatus{});
    EXPECT_FALSE(host->sampleID());
}

}  // namespace
