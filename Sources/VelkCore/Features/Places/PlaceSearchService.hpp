#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Places/PlaceRules.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/SerialQueue.hpp"

namespace velk {

class HTTPTransport;
class MainQueue;

// Place search over the search address, only when the user asks for one
// and at most one request a second (on the main queue's clock). A failed or
// malformed answer is no candidates.
class PlaceSearchService {
public:
    static constexpr std::size_t answerLimit = 256u * 1024;
    static constexpr std::chrono::seconds spacing{1};

    struct Settings {
        std::optional<std::string> address;  // holding {query}; nothing: search is off
        bool allowLocal = false;             // loopback http, for tests
        HTTPTransport* transport = nullptr;  // nothing: the live transport
    };

    using Delivery = std::function<void(const PlaceSearchOutcome&)>;

    PlaceSearchService(Settings settings, MainQueue& queue);
    ~PlaceSearchService();
    PlaceSearchService(const PlaceSearchService&) = delete;
    PlaceSearchService& operator=(const PlaceSearchService&) = delete;

    // An https address holding {query} once and no other brace.
    static bool acceptsAddress(std::string_view address, bool allowLocal);
    // The address with the query percent-encoded in place of {query}.
    static std::string searchAddress(std::string_view address, std::string_view query);
    // The candidates of a JSON answer in its order: objects with "lat" and
    // "lon" (numbers or decimal text) and "name", else "display_name".
    static std::vector<PlaceCandidate> candidates(std::string_view answer);

    bool isOn() const { return usable_; }

    // The candidates for `query`, fetched now (none when the request failed,
    // which is not an empty answer); blocks. Throws
    // CancellationError once `cancel` is set.
    std::optional<std::vector<PlaceCandidate>> fetch(const std::string& query,
                                                     const CancelToken* cancel = nullptr) const;
    // Searches the typed text (nothing happens when it holds no query) and
    // delivers the outcome on the main queue. A search asked for within a
    // second of the last one waits for the second to pass; a newer one
    // replaces it. With search off the outcome is "nothing found" at once.
    void search(std::string_view typed, Delivery done);

private:
    struct Waiting {
        std::string query;
        Delivery done;
    };
    void send(Waiting search);

    Settings settings_;
    MainQueue& queue_;
    bool usable_ = false;
    bool spaced_ = false;  // a request went out less than a second ago
    std::optional<Waiting> next_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    CancelToken cancel_;
    SerialQueue requests_{"place search"};
};

}  // namespace velk
