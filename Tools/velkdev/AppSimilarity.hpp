#pragma once

// The `velkdev app` options that search by example once the library is idle:
// "--similar-to ID" (Find Similar Sounds) and "--similar-to-file FILE".

#include <nlohmann/json_fwd.hpp>

#include "Options.hpp"

namespace velk {
class AppModel;
}

namespace velkdev::appsearch {

// True when one of the options was given.
bool wanted(const Options& options);
// Starts the search the options ask for.
void start(velk::AppModel& model, const Options& options);
// The search has landed in the list, or ended with a message.
bool settled(velk::AppModel& model);
// {"kind", "name", "rows": the first 20 listed rows with their scores}.
nlohmann::json report(velk::AppModel& model);

}  // namespace velkdev::appsearch
