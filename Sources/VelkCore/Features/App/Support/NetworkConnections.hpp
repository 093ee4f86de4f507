#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

struct ServiceSettings;

// One way the program goes online, in the user's words.
struct NetworkConnection {
    enum class Status { live };

    std::string id;                  // stable and unique within the table
    std::string title;
    std::vector<std::string> hosts;  // as far as the row names them; no screen shows them
    std::string when;
    std::string sent;
    std::string kept;
    std::optional<std::string> control;  // what the user can do about it
    Status status = Status::live;

    bool operator==(const NetworkConnection&) const = default;
};

// Every connection the program makes: the one source of these texts.
namespace NetworkConnections {
// The rows of this build in their fixed order; built once on first use,
// then read-only from any thread.
const std::vector<NetworkConnection>& all();
// The rows a build with `settings` has: a connection whose address is not
// set up is never made, so it has no row.
std::vector<NetworkConnection> rows(const ServiceSettings& settings);
// The first row with `id`; none for an id not in the table.
const NetworkConnection* connection(std::string_view id);
}  // namespace NetworkConnections

}  // namespace velk
