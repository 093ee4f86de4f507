/*
 * Turns typed text into one place outcome. The text is trimmed to a query, percent-encoded into
 * the configured address, fetched on a serial request queue, parsed as JSON and answered on the
 * main queue. The spacing flag and the one waiting search have no lock, so search() has to run
 * where the main queue runs its timer.
 */
#include "VelkCore/Features/Places/PlaceSearchService.hpp"

#include <nlohmann/json.hpp>

#include <utility>

#include "VelkCore/Features/Places/ServiceRequest.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/PercentEncoding.hpp"

namespace velk {

namespace {

// Other JSON types, such as null or a boolean, give nothing, and candidates() then drops the whole
// answer.
std::optional<double> candidateCoordinate(const nlohmann::json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) return NumberText::parseDouble(value.get_ref<const std::string&>());
    return std::nullopt;
}

// An empty name counts as absent: {"name": "", "display_name": "Oslo"} gives "Oslo".
std::optional<std::string> candidateName(const nlohmann::json& entry) {
    for (const char* key : {"name", "display_name"}) {
        const auto found = entry.find(key);
        if (found != entry.end() && found->is_string() && !found->get_ref<const std::string&>().empty())
            return found->get<std::string>();
    }
    return std::nullopt;
}

}  // namespace

PlaceSearchService::PlaceSearchService(Settings settings, MainQueue& queue)
    : settings_(std::move(settings)), queue_(queue) {
    // fetch() dereferences the address on the strength of this flag alone.
    usable_ = settings_.address && acceptsAddress(*settings_.address, settings_.allowLocal);
}

// A request under way stops; answers posted after this are dropped.
PlaceSearchService::~PlaceSearchService() { cancel_.cancel(); }

bool PlaceSearchService::acceptsAddress(std::string_view address, bool allowLocal) {
    return ServiceRequest::acceptsTemplate(address, {"{query}"}, allowLocal);
}

std::string PlaceSearchService::searchAddress(std::string_view address, std::string_view query) {
    const std::string encoded = PercentEncoding::encode(query);
    return ServiceRequest::filled(address, {{"{query}", encoded}});
}

std::vector<PlaceCandidate> PlaceSearchService::candidates(std::string_view answer) {
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // array and so ends as an empty list.
    const nlohmann::json root = nlohmann::json::parse(answer, nullptr, false);
    if (!root.is_array()) return {};
    std::vector<PlaceCandidate> out;
    for (const nlohmann::json& entry : root) {
        // The keys are checked first because operator[] on a const object must not be given a
        // missing key. One bad entry discards the good ones before it too.
        if (!entry.is_object() || !entry.contains("lat") || !entry.contains("lon")) return {};
        const auto latitude = candidateCoordinate(entry["lat"]);
        const auto longitude = candidateCoordinate(entry["lon"]);
        if (!latitude || !longitude) return {};
        out.push_back({candidateName(entry), *latitude, *longitude});
    }
    return out;
}

std::optional<std::vector<PlaceCandidate>> PlaceSearchService::fetch(const std::string& query,
                                                                    const CancelToken* cancel) const {
    if (!usable_) return std::nullopt;
    HTTPTransport& transport = settings_.transport ? *settings_.transport : HTTPTransport::live();
    const auto answer = ServiceRequest::get(transport, searchAddress(*settings_.address, query), answerLimit, cancel);
    if (!answer) return std::nullopt;
    return candidates(*answer);
}

void PlaceSearchService::search(std::string_view typed, Delivery done) {
    auto query = PlaceSearch::query(typed);
    if (!query) return;
    if (!usable_) {
        // Here the delivery runs inside the call, before search() returns.
        done(PlaceSearch::outcome(*query, {}));
        return;
    }
    Waiting asked{std::move(*query), std::move(done)};
    if (spaced_) {
        // Searches at 0 s, 0.3 s and 0.6 s send the first at once and the third at 1 s; the second
        // is overwritten and its delivery is never called.
        next_ = std::move(asked);
    } else {
        send(std::move(asked));
    }
}

void PlaceSearchService::send(Waiting search) {
    spaced_ = true;
    // Both callbacks can outlive the service, so they test this weak pointer before they touch a
    // member or deliver.
    const std::weak_ptr<int> alive = alive_;
    queue_.postAfter(spacing, [this, alive] {
        if (!alive.lock()) return;
        spaced_ = false;
        if (next_) {
            // The slot is emptied before send(), which starts a new spacing period for this
            // request.
            Waiting waiting = std::move(*next_);
            next_.reset();
            send(std::move(waiting));
        }
    });
    requests_.async([this, alive, search = std::move(search)]() mutable {
        std::optional<std::vector<PlaceCandidate>> found;
        try {
            found = fetch(search.query, &cancel_);
        } catch (const CancellationError&) {
            return;
        }
        queue_.post([alive, search = std::move(search), found = std::move(found)] {
            if (!alive.lock()) return;
            // A request that failed is not an empty answer.
            search.done(found ? PlaceSearch::outcome(search.query, *found) : PlaceSearch::unreachable());
        });
    });
}

}  // namespace velk
