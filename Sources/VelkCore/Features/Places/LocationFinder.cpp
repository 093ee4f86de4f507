/*
 * Runs one location request at a time and answers it through a callback, with a time limit.
 * currentPlace checks the service, stores the callback, starts the timer and then asks for
 * permission or for a fix. The service's calls may come on any thread, so they only post work to
 * the main queue, and that work looks at the request's state. A fix, a failure, a refusal, the
 * timer and a newer request all end in finish, which clears the request before calling back.
 */
#include "VelkCore/Features/Places/LocationFinder.hpp"

#include <chrono>
#include <utility>

#include "VelkCore/Features/Places/PlaceRules.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace velk {

std::string description(LocationProblem problem) {
    switch (problem) {
        case LocationProblem::denied:
            return "Tessmere is not allowed to use your location. Allow it in your desktop's privacy settings, or "
                   "choose a place on the map instead.";
        case LocationProblem::restricted:
            return "Location services are not available on this computer. Choose a place on the map instead.";
        case LocationProblem::servicesOff:
            return "Finding this computer's location needs the desktop's location service (GeoClue), which is not "
                   "running here. Choose a place on the map instead.";
        case LocationProblem::noFix:
            return "The system could not find where this computer is. Try again, or choose a place on the map "
                   "instead.";
        case LocationProblem::unusableFix:
            return "The system sent a location that cannot be used. Try again, or choose a place on the map instead.";
    }
    return {};
}

bool canOpenLocationSettings(LocationProblem) { return false; }

std::string toString(LocationProblem problem) {
    switch (problem) {
        case LocationProblem::denied: return "denied";
        case LocationProblem::restricted: return "restricted";
        case LocationProblem::servicesOff: return "servicesOff";
        case LocationProblem::noFix: return "noFix";
        case LocationProblem::unusableFix: return "unusableFix";
    }
    return {};
}

LocationAccess locationAccess(LocationAuthorization status) {
    switch (status) {
        case LocationAuthorization::notDetermined: return LocationAccess::notDetermined;
        case LocationAuthorization::restricted: return LocationAccess::restricted;
        case LocationAuthorization::authorizedAlways: return LocationAccess::allowed;
        // Permission while in use counts as a refusal here, in currentPlace and in
        // authorizationChanged; a change to that has to reach all three.
        case LocationAuthorization::denied:
        case LocationAuthorization::authorizedWhenInUse: return LocationAccess::denied;
    }
    return LocationAccess::denied;
}

std::optional<LocationProblem> problem(LocationAccess access) {
    switch (access) {
        case LocationAccess::denied: return LocationProblem::denied;
        case LocationAccess::restricted: return LocationProblem::restricted;
        case LocationAccess::notDetermined:
        case LocationAccess::allowed: return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// Without the application's desktop side (the core's own tests) no location
// service is asked; the application and velkdev ask GeoClue.
class UnavailableLocationService final : public LocationService {
public:
    void setListener(LocationServiceListener*) override {}
    // This makes currentPlace throw before it stores a callback, so the empty request methods
    // leave no one waiting.
    bool servicesEnabled() const override { return false; }
    LocationAuthorization authorization() const override { return LocationAuthorization::notDetermined; }
    void requestAuthorization() override {}
    void requestLocation() override {}
    void stopUpdating() override {}
};

}  // namespace

std::unique_ptr<LocationService> LocationService::system() { return std::make_unique<UnavailableLocationService>(); }

// Queued work holds a weak pointer to self_, which expires with the finder. Locking it keeps only
// the pointer alive, not the finder, so the finder must be destroyed on the thread that runs the
// queue.
LocationFinder::LocationFinder(std::unique_ptr<LocationService> service, MainQueue& queue)
    : service_(std::move(service)), queue_(queue), self_(std::make_shared<LocationFinder*>(this)) {
    service_->setListener(this);
}

LocationFinder::~LocationFinder() { service_->setListener(nullptr); }

LocationAccess LocationFinder::access() const { return locationAccess(service_->authorization()); }

void LocationFinder::currentPlace(Completion done) {
    // These checks throw before any state changes, so a request already waiting carries on after a
    // failed call.
    if (!service_->servicesEnabled()) throw LocationError(LocationProblem::servicesOff);
    const LocationAuthorization status = service_->authorization();
    if (status == LocationAuthorization::restricted) throw LocationError(LocationProblem::restricted);
    if (status != LocationAuthorization::notDetermined && status != LocationAuthorization::authorizedAlways)
        throw LocationError(LocationProblem::denied);

    // Never leave an earlier caller waiting for ever.
    if (waiting_) finish(LocationProblem::noFix);
    askedForFix_ = false;
    waiting_ = std::move(done);
    // Posted timers are not cancelled, so each carries its request's number. If request 1 is
    // answered and request 2 starts, timer 1 finds timeout_ at 2 and does nothing.
    const std::uint64_t number = ++timeouts_;
    timeout_ = number;
    const std::weak_ptr<LocationFinder*> weak = self_;
    queue_.postAfter(std::chrono::duration_cast<MainQueue::Duration>(std::chrono::duration<double>(waitSeconds)),
                     [weak, number] {
                         const auto self = weak.lock();
                         if (self && (*self)->timeout_ == number) (*self)->finish(LocationProblem::noFix);
                     });
    if (status == LocationAuthorization::notDetermined) {
        // The fix is asked for later, from authorizationChanged. The timer is already running, so
        // the time the user takes to decide counts towards the limit.
        service_->requestAuthorization();
    } else {
        requestFix();
    }
}

// If permission changes are reported more than once during a request, only the first call here
// asks for a fix.
void LocationFinder::requestFix() {
    if (askedForFix_) return;
    askedForFix_ = true;
    service_->requestLocation();
}

// The work runs later, when the request may have ended, which is why each caller's work checks
// waiting_ first.
void LocationFinder::onMain(std::function<void(LocationFinder&)> work) {
    const std::weak_ptr<LocationFinder*> weak = self_;
    queue_.post([weak, work = std::move(work)] {
        if (const auto self = weak.lock()) work(**self);
    });
}

void LocationFinder::authorizationChanged() {
    onMain([](LocationFinder& finder) {
        if (!finder.waiting_) return;
        switch (finder.service_->authorization()) {
            case LocationAuthorization::authorizedAlways: finder.requestFix(); break;
            case LocationAuthorization::notDetermined: break;
            case LocationAuthorization::restricted: finder.finish(LocationProblem::restricted); break;
            case LocationAuthorization::denied:
            case LocationAuthorization::authorizedWhenInUse: finder.finish(LocationProblem::denied); break;
        }
    });
}

void LocationFinder::locationsArrived(const std::vector<LocationReading>& readings) {
    if (readings.empty()) return;
    // The reading is copied, since the caller's vector may be gone when the work runs.
    const LocationReading last = readings.back();
    onMain([last](LocationFinder& finder) {
        if (!finder.waiting_) return;
        const auto place = LocationFix{last.latitude, last.longitude, last.horizontalAccuracy}.place();
        if (place) {
            finder.finish(*place);
        } else {
            finder.finish(LocationProblem::unusableFix);
        }
    });
}

void LocationFinder::failed(std::optional<int> code) {
    onMain([code](LocationFinder& finder) {
        if (!finder.waiting_) return;
        if (code == locationUnknownCode) return;  // keeps waiting for a later fix or the time-out
        // An absent code equals neither constant, so it ends as noFix; 1 gives denied.
        finder.finish(code == locationDeniedCode ? LocationProblem::denied : LocationProblem::noFix);
    });
}

void LocationFinder::finish(const Answer& answer) {
    // Request numbers start at 1, so 0 matches no timer.
    timeout_ = 0;
    if (!waiting_) return;
    // The callback is moved out, waiting_ cleared and updates stopped before the call, so the
    // callback can start a new request without this one undoing it.
    Completion done = std::move(waiting_);
    waiting_ = nullptr;
    service_->stopUpdating();
    done(answer);
}

}  // namespace velk
