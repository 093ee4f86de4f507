#pragma once

#include <memory>
#include <string>

namespace velk {

class LocationService;

// The desktop's location service: GeoClue2 on the system bus, asked for a
// city-level fix under the program's desktop id. A GeoClue2 that is not
// there (not installed, no system bus) reports its services off; one that
// refuses the program (its agent or its settings) reports the request
// denied. Calls and answers run on the application's thread.
std::unique_ptr<LocationService> geoClueLocationService();
// The same over the bus at `busAddress` (the tests' private bus).
std::unique_ptr<LocationService> geoClueLocationService(const std::string& busAddress);

}  // namespace velk
