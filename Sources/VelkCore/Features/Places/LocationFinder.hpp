#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

class MainQueue;

enum class LocationAccess { notDetermined, denied, restricted, allowed };

enum class LocationProblem { denied, restricted, servicesOff, noFix, unusableFix };

// The user sentence of a problem.
std::string description(LocationProblem problem);
// Whether the system has a settings pane that could mend the problem; this
// desktop has none to open.
bool canOpenLocationSettings(LocationProblem problem);
std::string toString(LocationProblem problem);

// A location problem thrown before a request starts.
class LocationError : public Error {
public:
    explicit LocationError(LocationProblem problem) : Error(description(problem)), problem_(problem) {}
    LocationProblem problem() const { return problem_; }

private:
    LocationProblem problem_;
};

// The authorisation states a location service reports.
enum class LocationAuthorization { notDetermined, restricted, denied, authorizedAlways, authorizedWhenInUse };

// Not determined, restricted and denied as they are; only "always" allows.
LocationAccess locationAccess(LocationAuthorization status);
// The problem an access level stands for, if any.
std::optional<LocationProblem> problem(LocationAccess access);

// A reading as the service delivers it.
struct LocationReading {
    double latitude;
    double longitude;
    double horizontalAccuracy;
};

// The service's failure codes that matter here.
inline constexpr int locationUnknownCode = 0;
inline constexpr int locationDeniedCode = 1;

// What a location service tells its listener; calls may come on any thread.
class LocationServiceListener {
public:
    virtual ~LocationServiceListener() = default;
    virtual void authorizationChanged() = 0;
    virtual void locationsArrived(const std::vector<LocationReading>& readings) = 0;
    // `code`: the service's failure code; nothing for an error of another kind.
    virtual void failed(std::optional<int> code) = 0;
};

// The system's location service, reduced to what one request needs.
class LocationService {
public:
    virtual ~LocationService() = default;
    // The service where no desktop is asked (the application asks GeoClue
    // from its desktop side): it reports its services off.
    static std::unique_ptr<LocationService> system();

    virtual void setListener(LocationServiceListener* listener) = 0;
    virtual bool servicesEnabled() const = 0;
    virtual LocationAuthorization authorization() const = 0;
    virtual void requestAuthorization() = 0;
    // One fix at about a hundred metres' accuracy.
    virtual void requestLocation() = 0;
    virtual void stopUpdating() = 0;
};

// Asks the location service once for where this computer is, with a time
// limit, on the main queue. The finder must outlive no queue it posted to;
// answers that come after a request ended are dropped.
class LocationFinder final : private LocationServiceListener {
public:
    static constexpr double waitSeconds = 10.0;

    using Answer = std::variant<GeoPoint, LocationProblem>;
    using Completion = std::function<void(const Answer&)>;

    LocationFinder(std::unique_ptr<LocationService> service, MainQueue& queue);
    ~LocationFinder() override;
    LocationFinder(const LocationFinder&) = delete;
    LocationFinder& operator=(const LocationFinder&) = delete;

    LocationAccess access() const;
    LocationService& service() { return *service_; }

    // Starts one request, answered later through `done` on the main queue.
    // Throws LocationError at once when services are off, restricted or
    // denied. A request still waiting ends with noFix first.
    void currentPlace(Completion done);
    bool isWaiting() const { return static_cast<bool>(waiting_); }

private:
    void authorizationChanged() override;
    void locationsArrived(const std::vector<LocationReading>& readings) override;
    void failed(std::optional<int> code) override;

    void onMain(std::function<void(LocationFinder&)> work);
    void requestFix();
    void finish(const Answer& answer);

    std::unique_ptr<LocationService> service_;
    MainQueue& queue_;
    Completion waiting_;
    std::uint64_t timeout_ = 0;  // the running time-out's number; 0 when none runs
    std::uint64_t timeouts_ = 0;
    bool askedForFix_ = false;
    std::shared_ptr<LocationFinder*> self_;
};

}  // namespace velk
