/*
 * Exercises LocationFinder against a service that reports only what a test tells it to, and a main
 * queue that moves only when the test runs or advances it. A test starts a request, sends events
 * through the listener the finder registered, runs the queue, then checks the answer, how often it
 * came and what the service was asked. Requests that cannot begin throw from currentPlace() itself
 * and leave the queue empty. Simulated time makes the ten-second limit testable to the
 * millisecond.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Places/LocationFinder.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;

// A location service whose answers the test gives; it records what it was
// asked and tells the finder as the real one would (from its own thread there,
// here directly: the finder posts either way).
class ScriptedService final : public LocationService {
public:
    // The counters live outside the service because the finder takes ownership of it; the fixture
    // can then read them without going through either object.
    struct Log {
        int authorizationRequests = 0;
        int locationRequests = 0;
        int stops = 0;
    };

    ScriptedService(Log& log, LocationAuthorization status, bool enabled = true)
        : log_(log), status_(status), enabled_(enabled) {}

    void setListener(LocationServiceListener* listener) override { listener_ = listener; }
    bool servicesEnabled() const override { return enabled_; }
    LocationAuthorization authorization() const override { return status_; }
    void requestAuthorization() override { ++log_.authorizationRequests; }
    void requestLocation() override { ++log_.locationRequests; }
    void stopUpdating() override { ++log_.stops; }

    // The notification carries no status, so the new one is stored first for a listener that asks
    // authorization() in response. This and the two calls below need a registered listener, since
    // listener_ starts as null.
    void authorize(LocationAuthorization status) {
        status_ = status;
        listener_->authorizationChanged();
    }
    void deliver(std::vector<LocationReading> readings) { listener_->locationsArrived(readings); }
    void fail(std::optional<int> code) { listener_->failed(code); }

private:
    Log& log_;
    LocationAuthorization status_;
    bool enabled_;
    LocationServiceListener* listener_ = nullptr;
};

struct FinderFixture {
    explicit FinderFixture(LocationAuthorization status, bool enabled = true) {
        // The raw pointer is taken before the move empties the unique_ptr. It stays usable only
        // while the finder keeps the service alive.
        auto scripted = std::make_unique<ScriptedService>(log, status, enabled);
        service = scripted.get();
        finder = std::make_unique<LocationFinder>(std::move(scripted), queue);
    }
    void start() {
        // Counting the calls as well as keeping the last answer exposes a request that answers
        // twice with the same value. The callback captures this, so the fixture must outlive the
        // request.
        finder->currentPlace([this](const LocationFinder::Answer& a) {
            ++answers;
            answer = a;
        });
    }

    // Queue and log are declared before the finder so that they are destroyed after it: the finder
    // was given a reference to the queue, and its service holds one to the log.
    ManualMainQueue queue;
    ScriptedService::Log log;
    ScriptedService* service = nullptr;
    std::unique_ptr<LocationFinder> finder;
    int answers = 0;
    std::optional<LocationFinder::Answer> answer;
};

// The result of make() is dereferenced unchecked, so pass only coordinates it accepts.
LocationFinder::Answer answeredPlace(double latitude, double longitude) { return *GeoPoint::make(latitude, longitude); }

TEST(LocationFinderRequest, AsksOnceForAuthorisationThenOnceForAFix) {
    FinderFixture f(LocationAuthorization::notDetermined);
    f.start();
    EXPECT_EQ(f.log.authorizationRequests, 1);
    EXPECT_EQ(f.log.locationRequests, 0);
    // Three equal notifications arrive before the queue runs once; together they may start only
    // one location request.
    for (int i = 0; i < 3; ++i) f.service->authorize(LocationAuthorization::authorizedAlways);
    f.queue.runPending();
    EXPECT_EQ(f.log.locationRequests, 1);
    // The second reading wins, being both the later one and the one with the smaller third number.
    // Its coordinates come back rounded to four decimals: 59.123456 becomes 59.1235 and 10.987654
    // becomes 10.9877.
    f.service->deliver({{1, 1, 500}, {59.123456, 10.987654, 65}});
    f.queue.runPending();
    EXPECT_EQ(f.answers, 1);
    EXPECT_EQ(f.answer, answeredPlace(59.1235, 10.9877));
    EXPECT_EQ(f.log.stops, 1);
    EXPECT_FALSE(f.finder->isWaiting());
}

TEST(LocationFinderRequest, EndsWithNoFixWhenThePromptStaysOpenTenSeconds) {
    FinderFixture f(LocationAuthorization::notDetermined);
    f.start();
    // 9999 ms and then 1 ms make exactly 10,000 ms since the start, so the limit is pinned from
    // both sides.
    f.queue.advance(9999ms);
    EXPECT_EQ(f.answers, 0);
    f.queue.advance(1ms);
    EXPECT_EQ(f.answers, 1);
    EXPECT_EQ(f.answer, LocationFinder::Answer(LocationProblem::noFix));
    // Later answers change nothing.
    f.service->authorize(LocationAuthorization::authorizedAlways);
    f.service->deliver({{1, 1, 5}});
    // Advancing also runs whatever the late events may have posted. The late authorisation must
    // not start a location request either, hence the zero below.
    f.queue.advance(20s);
    EXPECT_EQ(f.answers, 1);
    EXPECT_EQ(f.log.locationRequests, 0);
}

TEST(LocationFinderRequest, AnUnknownLocationKeepsWaitingForALaterFix) {
    FinderFixture f(LocationAuthorization::authorizedAlways);
    f.start();
    EXPECT_EQ(f.log.locationRequests, 1);
    // This code alone does not end the request. The 5 s that follow stay below the ten-second
    // limit, so a missing answer here cannot be confused with a time-out.
    f.service->fail(locationUnknownCode);
    f.queue.advance(5s);
    EXPECT_EQ(f.answers, 0);
    f.service->deliver({{48.8566, 2.3522, 10}});
    f.queue.runPending();
    EXPECT_EQ(f.answer, answeredPlace(48.8566, 2.3522));
    // The time-out of the ended request never fires into it.
    f.service->deliver({{1, 1, 5}});
    // With the 5 s above, this reaches 15 s after the start, well past the moment the first
    // time-out was due.
    f.queue.advance(10s);
    EXPECT_EQ(f.answers, 1);
}

TEST(LocationFinderRequest, MapsFailuresAndAuthorisationChangesToProblems) {
    struct Case {
        const char* name;
        // Taking the service as a parameter lets one table hold failures, deliveries and status
        // changes alike, each applied to a new fixture.
        std::function<void(ScriptedService&)> event;
        LocationProblem expected;
    };
    // Each event strikes while the authorisation is still undecided and must end the request
    // without any time passing. Being authorised only when in use counts as denied, so
    // authorizedAlways is the status that lets a request go on.
    const std::vector<Case> cases = {
        {"denied code", [](ScriptedService& s) { s.fail(locationDeniedCode); }, LocationProblem::denied},
        {"other code", [](ScriptedService& s) { s.fail(7); }, LocationProblem::noFix},
        {"another kind", [](ScriptedService& s) { s.fail(std::nullopt); }, LocationProblem::noFix},
        {"unusable fix", [](ScriptedService& s) { s.deliver({{1, 1, -1}}); }, LocationProblem::unusableFix},
        {"denied later", [](ScriptedService& s) { s.authorize(LocationAuthorization::denied); },
         LocationProblem::denied},
        {"when in use", [](ScriptedService& s) { s.authorize(LocationAuthorization::authorizedWhenInUse); },
         LocationProblem::denied},
        {"restricted later", [](ScriptedService& s) { s.authorize(LocationAuthorization::restricted); },
         LocationProblem::restricted},
    };
    for (const Case& c : cases) {
        FinderFixture f(LocationAuthorization::notDetermined);
        f.start();
        c.event(*f.service);
        // The event and this delivery both precede the queue run, so the single answer must still
        // be the event's.
        f.service->deliver({});  // an empty list is ignored
        f.queue.runPending();
        EXPECT_EQ(f.answers, 1) << c.name;
        EXPECT_EQ(f.answer, LocationFinder::Answer(c.expected)) << c.name;
    }
}

TEST(LocationFinderRequest, RefusesAtOnceWhatTheStatusAlreadyDecides) {
    struct Case {
        LocationAuthorization status;
        bool enabled;
        LocationProblem expected;
    };
    // The first row pairs full authorisation with services switched off, which shows that the
    // switch outweighs the status.
    const std::vector<Case> cases = {
        {LocationAuthorization::authorizedAlways, false, LocationProblem::servicesOff},
        {LocationAuthorization::denied, true, LocationProblem::denied},
        {LocationAuthorization::authorizedWhenInUse, true, LocationProblem::denied},
        {LocationAuthorization::restricted, true, LocationProblem::restricted},
    };
    for (const Case& c : cases) {
        FinderFixture f(c.status, c.enabled);
        try {
            f.start();
            ADD_FAILURE() << toString(c.expected) << " was not thrown";
        } catch (const LocationError& error) {
            EXPECT_EQ(error.problem(), c.expected);
            // description() returns a string object, so this compares the text and not two
            // pointers.
            EXPECT_EQ(error.what(), description(c.expected));
        }
        // Both counters only go up, so a sum of zero means that neither call was made.
        EXPECT_EQ(f.log.authorizationRequests + f.log.locationRequests, 0);
        // An empty queue shows that the refused request left no time-out behind.
        EXPECT_EQ(f.queue.pendingCount(), 0u);
    }
}

TEST(LocationFinderRequest, ASecondRequestEndsTheFirstInsteadOfLeavingItWaiting) {
    FinderFixture f(LocationAuthorization::authorizedAlways);
    f.start();
    f.start();
    // The first request is answered inside the second start(), before the queue has run at all.
    EXPECT_EQ(f.answers, 1);
    EXPECT_EQ(f.answer, LocationFinder::Answer(LocationProblem::noFix));
    EXPECT_EQ(f.log.locationRequests, 2);
    // The second request now times out. A total of two, not three, shows that the first request's
    // time-out no longer answers.
    f.queue.advance(10s);
    EXPECT_EQ(f.answers, 2);
}

TEST(LocationFinderDesktop, TheSystemServiceIsOffWithItsSentence) {
    ManualMainQueue queue;
    LocationFinder finder(LocationService::system(), queue);
    // Asking for access does not reveal that the service is off; that comes out only when a place
    // is requested.
    EXPECT_EQ(finder.access(), LocationAccess::notDetermined);
    try {
        finder.currentPlace([](const LocationFinder::Answer&) { ADD_FAILURE() << "answered"; });
        ADD_FAILURE() << "no error";
    } catch (const LocationError& error) {
        EXPECT_EQ(error.problem(), LocationProblem::servicesOff);
        EXPECT_STREQ(error.what(),
                     "Finding this computer's location needs the desktop's location service (GeoClue), which is not running "
                     "here. Choose a place on the map instead.");
    }
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(LocationProblemTexts, NoProblemOffersASettingsPaneHere) {
    for (LocationProblem p : {LocationProblem::denied, LocationProblem::restricted,
                              LocationProblem::servicesOff, LocationProblem::noFix, LocationProblem::unusableFix}) {
        EXPECT_FALSE(canOpenLocationSettings(p)) << toString(p);
        EXPECT_FALSE(description(p).empty()) << toString(p);
    }
    // The two mappings chain: a status becomes an access, and an access becomes a problem, or
    // nullopt when it is allowed and nothing stands in the way.
    EXPECT_EQ(locationAccess(LocationAuthorization::authorizedWhenInUse), LocationAccess::denied);
    EXPECT_EQ(problem(LocationAccess::allowed), std::nullopt);
    EXPECT_EQ(problem(LocationAccess::restricted), LocationProblem::restricted);
}

}  // namespace
}  // namespace velk
