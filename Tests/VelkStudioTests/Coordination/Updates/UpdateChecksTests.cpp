// Update checks on the manual queue's virtual clock: the launch check and the
// hourly tick's daily rule, manual checks and their answers, the prompt that
// waits for a free window, its three answers, and Help > Release Notes.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>

#include "../ModelLibrary.hpp"
#include "../UpdateInstall/UpdateInstallDoubles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Concurrency/CancelWaker.hpp"
#include "VelkCore/Features/Updates/UpdateSchedule.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Window/UpdateReleaseNotes.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"
#include "VelkStudio/Coordination/Menus/AppMenuEntries.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Presentations/RootPresenter.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallCoordinator.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"
#include "../ModelRoot.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;

// Runs update checks against a scripted feed, with a wall clock derived from the manual queue, so
// hours pass by advancing the queue. A check asks the feed, then stores its time in the
// preferences, and a release it finds waits for a free window before it becomes a prompt. The
// answer to the prompt ends the activity, remembers a skipped tag or hands over to the
// installation. Tests configure the library first, because the model is built on first use, and
// call settle() before they look at a result. The last tests cover the menu entry, the root alert
// and the release notes.
ReleaseUpdate release(const std::string& tag, ReleaseChannel channel = ReleaseChannel::stable,
                      std::string notes = "## New\n- Faster scans") {
    // The version is read from the tag and dereferenced at once, so the tag has to be one that
    // fromTag accepts. The download stays empty.
    return {tag, *ReleaseVersion::fromTag(tag), {}, std::move(notes), channel};
}

// The installed version is 1.4.0, lower than the 1.5.0 and 1.6.0 releases that the tests offer.
InstalledBuild releaseBuild(bool selfUpdating = true) {
    InstalledBuild build;
    build.kind = *ReleaseVersion::parsed("1.4.0", "12");
    build.selfUpdating = selfUpdating;
    return build;
}

// The feed as the test scripts it: one answer or one failure for every
// check, and the channels it was asked for.
struct ScriptedFeed {
    // The feed is asked on the checks' own threads while the test reads its counts, so both sides
    // take this lock.
    std::mutex lock;
    std::optional<ReleaseUpdate> answer;
    std::exception_ptr failure;
    // The channel is noted before a failure is thrown, so failed requests count in calls() too.
    std::vector<ReleaseChannel> asked;

    std::size_t calls() {
        std::lock_guard guard(lock);
        return asked.size();
    }
};

class UpdateChecksTest : public testing::Test {
protected:
    static constexpr double start = 1'800'000'000;

    void SetUp() override {
        library.installedBuild = releaseBuild();
        // The wall clock is the start plus the queue's virtual time in seconds: after advance(5s)
        // it reads 1'800'000'005 if the queue began at zero. Real time plays no part.
        library.now = [this] { return start + std::chrono::duration<double>(library.queue.now()).count(); };
        // The function takes its own copy of the shared pointer, so it keeps the feed alive by
        // itself. A scripted failure takes precedence over an answer.
        library.releases = [feed = feed](const ReleaseVersion&, ReleaseChannel channel, const CancelToken*) {
            std::lock_guard guard(feed->lock);
            feed->asked.push_back(channel);
            if (feed->failure) std::rethrow_exception(feed->failure);
            return feed->answer;
        };
    }

    // Builds the model on first use, also through updates() and settings(). The installed build,
    // the feed and the doubles must therefore be set before any of these is called. After
    // library.model.reset() the next call builds a new model.
    AppModel& model() {
        if (!library.model) library.make();
        return *library.model;
    }
    UpdatesCoordinator& updates() { return area<UpdatesCoordinator>(model()); }
    Preferences& settings() { return area<Preferences>(model()); }
    double now() { return library.now(); }

    // Runs the queue until the check in flight ended, waits for a window or
    // shows its prompt.
    void settle() {
        // A check that waits for a window still counts as checking, so the end of the check alone
        // would not be a sufficient condition.
        ASSERT_TRUE(test::pumpUntil(library.queue, [&] {
            return !updates().updateActivity().isChecking() || updates().isWaitingForWindow() ||
                   updates().updatePrompt().has_value();
        }));
    }
    std::optional<std::string> errorMessage() { return area<MessagesCoordinator>(model()).errorMessage(); }

    test::ModelLibrary library;
    std::shared_ptr<ScriptedFeed> feed = std::make_shared<ScriptedFeed>();
};

TEST_F(UpdateChecksTest, TheLaunchCheckRunsAndTheHourlyTickChecksOnlyOnceADay) {
    struct Case {
        std::string name;
        // What "updates.lastCheck" holds when the tick comes; none: nothing.
        std::function<std::optional<PreferenceValue>(double tick)> stored;
        bool checks;
    };
    // The tick checks when at least 86,400 seconds have passed: 86,399 is too early and 86,400 is
    // enough. A time in the future or a value that is no number counts as due, as if none were
    // stored. An integer is read as a number too, so 100 seconds ago holds the check back.
    const std::vector<Case> cases{
        {"a second short of a day", [](double tick) { return PreferenceValue(tick - 86'399); }, false},
        {"a day", [](double tick) { return PreferenceValue(tick - 86'400); }, true},
        {"none stored", [](double) { return std::optional<PreferenceValue>(); }, true},
        {"in the future", [](double tick) { return PreferenceValue(tick + 60); }, true},
        {"not a number", [](double) { return PreferenceValue(std::string("yesterday")); }, true},
        {"a whole number", [](double tick) { return PreferenceValue(std::int64_t(tick) - 100); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        library.model.reset();
        feed->asked.clear();
        // The moment the first hourly tick will fire; the stored values are set relative to it.
        const double tick = now() + 3600;
        // Five minutes ago is far too recent for the daily rule, which shows that the launch check
        // does not apply it.
        settings().set(UpdateSchedule::lastCheckKey, now() - 300);
        updates().startUpdateChecks();
        settle();
        EXPECT_EQ(feed->calls(), 1u) << "the launch check runs though the last was 5 minutes ago";
        EXPECT_EQ(settings().number(UpdateSchedule::lastCheckKey), now());
        // Stored after the launch check has ended, because that check writes its own time under
        // the same key.
        if (const auto value = c.stored(tick)) settings().set(UpdateSchedule::lastCheckKey, *value);
        else settings().remove(UpdateSchedule::lastCheckKey);
        library.queue.advance(3600s);
        // Returns without waiting when the tick started no check.
        settle();
        EXPECT_EQ(feed->calls(), c.checks ? 2u : 1u);
        EXPECT_TRUE(updates().updateActivity() == UpdateActivity{});
    }
}

TEST_F(UpdateChecksTest, AutomaticChecksOffLeaveOnlyManualOnes) {
    settings().set(UpdateSchedule::automaticCheckKey, false);
    updates().startUpdateChecks();
    // Long enough for the launch check and two ticks, none of which may reach the feed.
    library.queue.advance(2 * 3600s);
    EXPECT_EQ(feed->calls(), 0u);
    updates().checkForUpdates(true, false);
    settle();
    EXPECT_EQ(feed->calls(), 1u);
    // The feed has no answer scripted, which means nothing newer. A manual check says so in an
    // alert.
    EXPECT_EQ(errorMessage(), "Tessmere 1.4.0 is the latest version available.");
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorDetail(), std::nullopt);
}

TEST_F(UpdateChecksTest, OnlyExactlyBetaSelectsTheBetaChannel) {
    // The comparison is exact, including case. Another text or no value at all falls back to
    // stable.
    const std::vector<std::pair<std::optional<std::string>, ReleaseChannel>> cases{
        {"beta", ReleaseChannel::beta},
        {"Beta", ReleaseChannel::stable},
        {"stable", ReleaseChannel::stable},
        {std::nullopt, ReleaseChannel::stable},
    };
    for (const auto& [stored, channel] : cases) {
        if (stored) settings().set("updates.channel", *stored);
        else settings().remove("updates.channel");
        updates().checkForUpdates(true, false);
        settle();
        std::lock_guard guard(feed->lock);
        // The list grows from case to case, so its last entry belongs to the check just made.
        EXPECT_EQ(feed->asked.back(), channel) << stored.value_or("none");
    }
}

TEST_F(UpdateChecksTest, ASkippedReleaseIsOfferedOnlyWhenAskedFor) {
    feed->answer = release("v1.5.0-build.3");
    // The tag is compared as a whole, build number included, so it is stored exactly as the feed
    // names it.
    settings().set(UpdatesCoordinator::skippedTagKey, std::string("v1.5.0-build.3"));
    updates().startUpdateChecks();
    settle();
    // The launch check did find the release but ends idle: it neither prompts nor waits for a
    // window.
    EXPECT_TRUE(updates().updateActivity() == UpdateActivity{});
    EXPECT_FALSE(updates().updatePrompt());
    EXPECT_FALSE(updates().isWaitingForWindow());

    // A manual check passes over the skipped tag, so the same release is offered now.
    updates().checkForUpdates(true, false);
    settle();
    ASSERT_TRUE(updates().updatePrompt());
    EXPECT_EQ(updates().updatePrompt()->update.tag, "v1.5.0-build.3");
}

TEST_F(UpdateChecksTest, OnlyASelfUpdatingReleaseEverChecks) {
    // Self-updating is switched on here, so it is the kind of build alone that keeps it from
    // checking.
    InstalledBuild development;
    development.kind = InstalledBuild::Development{"1.4.0"};
    development.selfUpdating = true;
    const std::vector<std::pair<std::string, InstalledBuild>> builds{
        {"development", development},
        {"release without self-update", releaseBuild(false)},
        {"unbundled", InstalledBuild{}},
    };
    for (const auto& [name, build] : builds) {
        SCOPED_TRACE(name);
        library.model.reset();
        // Set between the reset and the next updates() call, which builds the model with this
        // build.
        library.installedBuild = build;
        updates().startUpdateChecks();
        // Neither the launch check nor the hourly tick may be waiting on the queue.
        EXPECT_EQ(library.queue.pendingCount(), 0u) << "nothing scheduled";
        updates().checkForUpdates(true, false);
        // Looked at straight after the call: a manual check does not even begin.
        EXPECT_TRUE(updates().updateActivity() == UpdateActivity{});
        library.queue.advance(3600s);
        EXPECT_EQ(feed->calls(), 0u);
    }
}

TEST_F(UpdateChecksTest, FailuresReportOnlyToManualChecksAndKeepTheLastCheck) {
    struct Case {
        std::string name;
        std::exception_ptr failure;
    };
    // Two unrelated exception types, one from the checker and one from the transport, must lead to
    // the same sentence without a detail.
    const std::vector<Case> cases{
        {"the checker's own", std::make_exception_ptr(ReleaseCheckError(ReleaseCheckError::Case::requestFailed))},
        {"a broken connection", std::make_exception_ptr(TransportFailure("Couldn't connect to server"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        feed->failure = c.failure;
        // A known time, 10 seconds before the start, so that an unwanted write by the failed check
        // would show.
        settings().set(UpdateSchedule::lastCheckKey, start - 10);
        // Moves the clock on, so the attempt gets a time of its own in each case.
        library.queue.advance(5s);
        updates().checkForUpdates(true, false);
        settle();
        EXPECT_EQ(errorMessage(),
                  "Could not check for updates. The update server could not be reached. Try again later.");
        EXPECT_EQ(area<MessagesCoordinator>(model()).errorDetail(), std::nullopt);
        // A failed check does not count as the day's check, so the last check keeps its old time.
        // The attempt is recorded separately.
        EXPECT_EQ(settings().number(UpdateSchedule::lastCheckKey), start - 10);
        EXPECT_EQ(settings().number(UpdateSchedule::lastAttemptKey), now());
        EXPECT_TRUE(updates().updateActivity() == UpdateActivity{});
        // Cleared so that neither the next case nor the quiet check at the end finds an old alert.
        area<MessagesCoordinator>(model()).setErrorMessage(std::nullopt);
    }
    updates().startUpdateChecks();
    settle();
    // Two manual checks and the launch check all reached the feed; the last one failed as well but
    // showed nothing.
    EXPECT_EQ(feed->calls(), 3u);
    EXPECT_EQ(errorMessage(), std::nullopt) << "automatic checks fail quietly";
}

TEST_F(UpdateChecksTest, AFoundReleaseIsOfferedByItsChannel) {
    // The title follows the channel of the release that was found, not the channel setting, which
    // is not touched here.
    const std::vector<std::pair<ReleaseUpdate, std::string>> cases{
        {release("v1.5.0-build.3", ReleaseChannel::beta), "A new Tessmere beta is available"},
        {release("v1.5.0-build.4", ReleaseChannel::stable), "A new Tessmere update is available"},
    };
    for (const auto& [update, title] : cases) {
        feed->answer = update;
        updates().checkForUpdates(true, false);
        settle();
        ASSERT_TRUE(updates().updatePrompt());
        const AlertValue& alert = updates().updatePrompt()->alert;
        EXPECT_EQ(alert.alert, RootAlert::update);
        EXPECT_EQ(alert.title, title);
        // The message gives the version without its build number: v1.5.0-build.3 becomes 1.5.0.
        EXPECT_EQ(alert.message, "Version 1.5.0 is ready.");
        EXPECT_EQ(alert.notes, update.releaseNotes);
        EXPECT_EQ(errorMessage(), std::nullopt);
        EXPECT_EQ(settings().number(UpdateSchedule::lastCheckKey), now());
        // Ends this offer, so the next round starts without a prompt.
        updates().dismissUpdatePrompt();
    }
}

TEST_F(UpdateChecksTest, ThePromptWaitsForAFreeWindowPollingEachSecond) {
    struct Case {
        std::string name;
        // Brings about one obstacle when busy is true and removes it again when false. The active
        // and window flags are inverted, because there it is their absence that blocks.
        std::function<void(RecordingAppPlatform&, bool busy)> set;
    };
    const std::vector<Case> cases{
        {"inactive", [](RecordingAppPlatform& p, bool busy) { p.active = !busy; }},
        {"another sheet", [](RecordingAppPlatform& p, bool busy) { p.sheetOpen = busy; }},
        {"no window", [](RecordingAppPlatform& p, bool busy) { p.window = !busy; }},
    };
    feed->answer = release("v1.5.0-build.3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Blocked before the check starts, so the prompt cannot slip through in between.
        c.set(*library.platform, true);
        updates().checkForUpdates(true, false);
        settle();
        library.queue.advance(10s);
        EXPECT_FALSE(updates().updatePrompt());
        // While it waits, the check still counts as running, which keeps other automatic checks
        // away.
        EXPECT_TRUE(updates().updateActivity().isChecking());
        c.set(*library.platform, false);
        // Runs what is due without moving the clock. Freeing the window does not bring up the
        // prompt by itself; the poll one second later does.
        library.queue.runPending();
        EXPECT_FALSE(updates().updatePrompt()) << "not before the next poll";
        library.queue.advance(1s);
        EXPECT_TRUE(updates().updatePrompt());
        updates().dismissUpdatePrompt();
    }
}

TEST_F(UpdateChecksTest, AManualCheckEndsTheWaitOfTheCheckBefore) {
    library.platform->active = false;
    feed->answer = release("v1.5.0-build.3");
    updates().startUpdateChecks();
    settle();
    ASSERT_TRUE(updates().isWaitingForWindow());
    // The tick an hour later finds a check running and starts none.
    settings().remove(UpdateSchedule::lastCheckKey);
    // With no last check stored the tick would be due, so it is the waiting check alone that holds
    // it back.
    library.queue.advance(3600s);
    EXPECT_EQ(feed->calls(), 1u);

    feed->answer = release("v1.6.0-build.1");
    // The manual check takes over from the waiting one and asks the feed again, which now names
    // 1.6.0.
    updates().checkForUpdates(true, false);
    settle();
    library.platform->active = true;
    library.queue.advance(1s);
    ASSERT_TRUE(updates().updatePrompt());
    EXPECT_EQ(updates().updatePrompt()->update.tag, "v1.6.0-build.1");
    updates().dismissUpdatePrompt();
    // Five more polls' worth of time: a wait left over from the first check would bring up 1.5.0
    // here.
    library.queue.advance(5s);
    EXPECT_FALSE(updates().updatePrompt()) << "the replaced check never prompts";
    EXPECT_TRUE(updates().updateActivity() == UpdateActivity{});
}

TEST_F(UpdateChecksTest, AReplacedCheckEndsBeforeTheModelGoes) {
    // The first check is replaced by a second, reads on though asked to
    // stop, and answers only once the second has ended, which happens when
    // the model goes. Its answer is posted to the model's queue, so the model
    // may not go before it has returned.
    struct Calls {
        std::mutex lock;
        std::condition_variable changed;
        int started = 0;
        int returned = 0;
    };
    // Shared with the feed function, which may still be using it on another thread.
    auto calls = std::make_shared<Calls>();
    library.releases = [calls](const ReleaseVersion&, ReleaseChannel,
                               const CancelToken* cancel) -> std::optional<ReleaseUpdate> {
        std::unique_lock guard(calls->lock);
        // The number of the call decides its part: the first one ignores its token, the second one
        // obeys it.
        const bool first = calls->started++ == 0;
        calls->changed.notify_all();
        if (first) {
            // Waits for the other call to return and not for its own cancellation, which is what
            // makes it outlast its replacement.
            calls->changed.wait(guard, [&] { return calls->returned > 0; });
        } else {
            // The lock must be free during the wait below. The test needs it to see that both
            // calls have started, and until then it does not take down the model whose end cancels
            // this call.
            guard.unlock();
            const CancelWaker waker(cancel);
            // The descriptor becomes readable on cancellation. The -1 means no timeout, and the
            // loop asks again because poll can also return early, for example on a signal.
            pollfd woken{waker.descriptor(), POLLIN, 0};
            while (!waker.cancelled()) poll(&woken, 1, -1);
            guard.lock();
        }
        // The second call raises this to 1 and so lets the first go, which makes it 2.
        ++calls->returned;
        calls->changed.notify_all();
        return std::nullopt;
    };
    updates().checkForUpdates(true, false);
    // Replaces the check started just above while its request is still out.
    updates().checkForUpdates(true, false);
    {
        std::unique_lock guard(calls->lock);
        // Both calls must be inside the feed before the model goes, or the test would not cover a
        // replaced check still at work.
        calls->changed.wait(guard, [&] { return calls->started == 2; });
    }

    // Cancels the second call and comes back after both have returned. The count is read right
    // afterwards, so a model that did not wait could be caught with less than 2.
    library.model.reset();
    std::lock_guard guard(calls->lock);
    EXPECT_EQ(calls->returned, 2);
}

TEST_F(UpdateChecksTest, ThePromptsAnswers) {
    struct Case {
        std::size_t button;
        std::optional<std::string> skipped;
        bool installs;
    };
    // The installing case has to stay last. The downloader is shared by the cases and keeps its
    // offer once a download has run, while the other two expect none.
    const std::vector<Case> cases{
        {UpdateAlertTexts::laterButton, std::nullopt, false},
        {UpdateAlertTexts::skipButton, "v1.5.0-build.3", false},
        {UpdateAlertTexts::updateButton, std::nullopt, true},
    };
    // Its held step is open by default, so the installation runs through without help from the
    // test.
    const auto downloader = std::make_shared<test::ScriptedUpdateDownloader>();
    library.updateDownloader = downloader;
    library.updateInstaller = std::make_shared<test::ScriptedUpdateInstaller>();
    feed->answer = release("v1.5.0-build.3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        library.model.reset();
        updates().checkForUpdates(true, false);
        settle();
        ASSERT_TRUE(updates().updatePrompt());
        updates().answerUpdatePrompt(c.button);
        EXPECT_FALSE(updates().updatePrompt());
        // Just the skip button stores the tag; Later and Update leave the setting empty.
        EXPECT_EQ(settings().string(UpdatesCoordinator::skippedTagKey), c.skipped);
        if (c.installs) {
            // The check's own end leaves the installation it started.
            EXPECT_TRUE(updates().updateActivity().isInstalling());
            ASSERT_TRUE(test::pumpUntil(library.queue,
                                        [&] { return !area<UpdateInstallCoordinator>(model()).isRunning(); }));
            // The whole release as the feed gave it reaches the downloader, not just its version.
            EXPECT_EQ(downloader->offered(), *feed->answer);
            EXPECT_TRUE(updates().updateActivity().isReady());
        } else {
            EXPECT_FALSE(downloader->offered().has_value());
            EXPECT_TRUE(updates().updateActivity() == UpdateActivity{});
        }
    }
}

TEST_F(UpdateChecksTest, CheckForUpdatesIsAManualCheckOfferedOnlyWhileIdle) {
    const auto menus = makeAppModelMenus(model());
    EXPECT_TRUE(menus->menuFacts().get<AppMenuFacts>().releaseBuild);
    EXPECT_TRUE(menus->menuFacts().get<AppMenuFacts>().updateIdle);
    // With the app inactive the prompt cannot open, so the check is still under way when the menu
    // facts are read at the end.
    library.platform->active = false;
    feed->answer = release("v1.5.0-build.3");
    settings().set(UpdateSchedule::automaticCheckKey, false);
    // Goes through the menu action by its name, the way the menu itself would, and not through the
    // coordinator.
    menus->perform("checkForUpdates", {});
    settle();
    EXPECT_EQ(feed->calls(), 1u) << "a manual check, though automatic ones are off";
    EXPECT_FALSE(menus->menuFacts().get<AppMenuFacts>().updateIdle) << "while its prompt waits";
}

// A copy that never checks (it does not update itself, or its build names no
// release server) asks nothing at launch or on the hour; Check for Updates…
// stays offered and says why, once each time it is chosen.
TEST_F(UpdateChecksTest, ACopyThatNeverChecksSaysWhyAndAsksNothing) {
    struct Case {
        const char* what;
        bool selfUpdating;
        bool server;
        std::string sentence;
    };
    // Each case lacks one of the two conditions and meets the other, so each sentence is tied to
    // its own reason.
    const Case cases[] = {
        {"installed by a package manager", false, true,
         "This copy of Tessmere does not update itself, so it does not check for updates. Update it the way you "
         "installed it."},
        {"no release server", true, false,
         "This build of Tessmere has no update server set up, so it does not check for updates."},
    };
    for (const auto& c : cases) {
        // A library of its own, because the fixture fills in the feed for its library, and here a
        // feed left unset is what stands for no release server.
        test::ModelLibrary copy;
        copy.installedBuild = releaseBuild(c.selfUpdating);
        auto scripted = std::make_shared<ScriptedFeed>();
        if (c.server)
            copy.releases = [scripted](const ReleaseVersion&, ReleaseChannel channel, const CancelToken*) {
                std::lock_guard guard(scripted->lock);
                scripted->asked.push_back(channel);
                return scripted->answer;
            };
        AppModel& app = *copy.make();
        auto& checks = area<UpdatesCoordinator>(app);
        EXPECT_FALSE(checks.checksAreSetUp()) << c.what;
        checks.startUpdateChecks();
        // Long enough for two ticks, in case they had been scheduled after all.
        copy.queue.advance(2 * UpdatesCoordinator::tickInterval);
        const auto menus = makeAppModelMenus(app);
        // The entry stays enabled although no check can run, since choosing it is how the user
        // learns the reason.
        ASSERT_TRUE(menus->canPerform("checkForUpdates")) << c.what;
        menus->perform("checkForUpdates", {});
        // The sentence is there as soon as the action returns; no queue work is needed.
        EXPECT_EQ(area<MessagesCoordinator>(app).errorMessage(), c.sentence) << c.what;
        EXPECT_EQ(scripted->calls(), 0u) << c.what;
        EXPECT_TRUE(checks.updateActivity() == UpdateActivity{}) << c.what;
    }
}

// The window's alert: buttons answer by their place, Escape is "Later".
class AlertHost final : public DialogHost {
public:
    // Sheets and prompts are ignored, as the test looks at alerts alone.
    void openSheet(RootSheet, const std::string&) override {}
    void closeSheet() override {}
    void openAlert(const AlertValue& alert) override { shown = alert; }
    void closeAlert() override { shown.reset(); }
    void openPrompt(const PromptValue&, const std::string&) override {}
    void closePrompt() override {}
    // The alert open at the moment, empty once it has been closed.
    std::optional<AlertValue> shown;
};

TEST_F(UpdateChecksTest, TheRootAlertAnswersByButtonAndEscapeIsLater) {
    feed->answer = release("v1.5.0-build.3");
    AlertHost host;
    // The presenter refers to the host, which is declared first and so outlives it.
    RootPresenter presenter(test::environmentOf(model()), library.queue, host);
    presenter.refresh();
    updates().checkForUpdates(true, false);
    settle();
    // The presenter follows the model through the queue, so the alert opens when the pending work
    // has run.
    library.queue.runPending();
    ASSERT_TRUE(host.shown);
    EXPECT_EQ(host.shown->alert, RootAlert::update);
    ASSERT_EQ(host.shown->buttons.size(), 3u);
    EXPECT_TRUE(host.shown->buttons[0].isDefault);
    // The second button has the cancel role, which ties it to Escape; the first is the default.
    EXPECT_EQ(host.shown->buttons[1].role, ButtonRole::cancel);
    // Escape closes the alert like Later: no tag is stored, and the activity is idle again, so a
    // second check can offer the same release.
    presenter.alertDismissed();
    EXPECT_FALSE(host.shown);
    EXPECT_EQ(settings().string(UpdatesCoordinator::skippedTagKey), std::nullopt);
    EXPECT_TRUE(updates().updateActivity() == UpdateActivity{});

    updates().checkForUpdates(true, false);
    settle();
    library.queue.runPending();
    ASSERT_TRUE(host.shown);
    // The button's place in the list is passed on as the answer, so the order of the buttons must
    // match the constants in UpdateAlertTexts.
    presenter.alertButton(UpdateAlertTexts::skipButton);
    EXPECT_FALSE(host.shown);
    EXPECT_EQ(settings().string(UpdatesCoordinator::skippedTagKey), "v1.5.0-build.3");
}

TEST_F(UpdateChecksTest, ReleaseNotesComeFromTheShippedChangeLogOneAtATime) {
    test::TempDir resources{"resources"};
    test::writeFile(resources / "CHANGELOG.md", "# Changelog\n\n## 1.4.0\n\n- Faster scans\n");
    // Set before the first updates() call, which builds the model with this folder.
    library.resourceFolder = resources.path();
    // Without a version argument the message takes the installed build's, here 1.4.0.
    updates().showReleaseNotes(std::nullopt);
    ASSERT_TRUE(updates().releaseNotesAlert());
    const AlertValue shown = *updates().releaseNotesAlert();
    EXPECT_EQ(shown.alert, RootAlert::releaseNotes);
    EXPECT_EQ(shown.title, "Tessmere release notes");
    EXPECT_EQ(shown.message, "You are using version 1.4.0.");
    ASSERT_TRUE(shown.notes);
    EXPECT_NE(shown.notes->find("Faster scans"), std::string::npos);
    ASSERT_EQ(shown.buttons.size(), 1u);
    EXPECT_EQ(shown.buttons[0].title, "Close");

    // With the file gone, a second reading would give the text about missing notes. The unchanged
    // alert shows that a request is ignored while one is open.
    std::filesystem::remove(resources / "CHANGELOG.md");
    updates().showReleaseNotes(std::nullopt);
    EXPECT_EQ(updates().releaseNotesAlert(), shown) << "asked again while shown";
    // Has to be closed first, or the requests below would be ignored for the same reason.
    updates().closeReleaseNotes();

    library.platform->sheetOpen = true;
    updates().showReleaseNotes(std::nullopt);
    EXPECT_FALSE(updates().releaseNotesAlert()) << "nothing while a sheet is open";
    library.platform->sheetOpen = false;

    // The change log is read anew for each alert that opens, so its absence shows now. The
    // sentence takes the place of the version and there are no notes.
    updates().showReleaseNotes(std::nullopt);
    ASSERT_TRUE(updates().releaseNotesAlert());
    EXPECT_EQ(updates().releaseNotesAlert()->message,
              "The release notes are missing from this copy of Tessmere (share/tessmere/CHANGELOG.md).");
    EXPECT_EQ(updates().releaseNotesAlert()->notes, std::nullopt);
}

TEST_F(UpdateChecksTest, ReleaseNotesNameAVersionOnlyWhenOneIsKnown) {
    test::TempDir resources{"resources"};
    test::writeFile(resources / "CHANGELOG.md", "## 1.4.0\n\n- Faster scans\n");
    library.resourceFolder = resources.path();
    // A default build names no version, so the message stays empty while the notes are still
    // shown.
    library.installedBuild = InstalledBuild{};
    updates().showReleaseNotes(std::nullopt);
    ASSERT_TRUE(updates().releaseNotesAlert());
    EXPECT_EQ(updates().releaseNotesAlert()->message, "");
    updates().closeReleaseNotes();
    // A version passed in is used even though the installed build has none, and its build number 7
    // is left out of the text.
    updates().showReleaseNotes(ReleaseVersion::parsed("1.3.2", "7"));
    EXPECT_EQ(updates().releaseNotesAlert()->message, "You are using version 1.3.2.");
}

}  // namespace
}  // namespace velk
