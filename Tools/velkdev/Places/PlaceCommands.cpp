// The place services from the command line: place search, this computer's
// place and one map tile, each as the application asks for them.

#include <QCoreApplication>
#include <QEventLoop>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Places/LocationFinder.hpp"
#include "VelkCore/Features/Places/MapTileSource.hpp"
#include "VelkCore/Features/Places/PlaceSearchService.hpp"
#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"
#include "VelkStudio/App/GeoClueLocation.hpp"
#include "VelkStudio/App/QtMainQueue.hpp"

namespace {

using velkdev::Json;

// No point becomes JSON null, so the "point" key is there whether or not a place was found.
Json pointJson(const std::optional<velk::GeoPoint>& point) {
    if (!point) return nullptr;
    return Json{{"latitude", point->latitude()}, {"longitude", point->longitude()}};
}

// An empty address is a service turned off, as in the settings.
std::optional<std::string> address(const velkdev::Options& options) {
    std::string text = options.required("--address");
    if (text.empty()) return std::nullopt;
    return text;
}

int placeSearch(const velkdev::Args& args) {
    return velkdev::single([&] {
        // The query is the first argument. One that begins with two dashes is refused, so a
        // forgotten query does not let an option be searched for.
        if (args.empty() || args[0].starts_with("--"))
            throw std::runtime_error("Usage: velkdev place-search QUERY --address TEMPLATE [--allow-local]");
        // The query is left out of what Options parses; the check above guarantees that there is a
        // first argument to step over.
        const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {"--allow-local"}, {"--address"});
        const bool allowLocal = options.has("--allow-local");
        const auto template_ = address(options);
        // Tested only when there is an address, so a service turned off does not fail the check
        // for {query}.
        if (template_ && !velk::PlaceSearchService::acceptsAddress(*template_, allowLocal))
            throw std::runtime_error("The search address must be an https address holding {query} once.");
        // Text that yields no query is answered with nulls before any service is made.
        if (!velk::PlaceSearch::query(args[0])) return Json{{"point", nullptr}, {"note", nullptr}};

        velk::RunLoopMainQueue queue;
        velk::PlaceSearchService service({template_, allowLocal}, queue);
        velk::PlaceSearchOutcome outcome;
        // The callback holds outcome and queue by reference; both are declared in this scope and
        // outlive the run below. It stores the answer before it stops the queue.
        service.search(args[0], [&](const velk::PlaceSearchOutcome& found) {
            outcome = found;
            queue.stop();
        });
        // With the service off the queue is not run, and the outcome is what search delivered
        // before returning, or else its default.
        if (template_) queue.run();
        return Json{{"point", pointJson(outcome.point)}, {"note", velkdev::json::orNull(outcome.note)}};
    });
}

int currentPlace(const velkdev::Args& args) {
    return velkdev::single([&]() -> Json {
        if (!args.empty()) throw std::runtime_error("Usage: velkdev current-place");
        // The location service Use My Location asks (GeoClue on the system
        // bus), whose calls and answers run on a Qt event loop.
        static int argc = 1;
        static char name[] = "velkdev";
        static char* argv[] = {name, nullptr};
        // QCoreApplication keeps references to argc and argv, hence the statics, and it has to
        // exist before the event loop below can run.
        QCoreApplication application(argc, argv);
        velk::QtMainQueue queue;
        velk::LocationFinder finder(velk::geoClueLocationService(), queue);
        std::optional<velk::LocationFinder::Answer> answer;
        QEventLoop loop;
        finder.currentPlace([&](const velk::LocationFinder::Answer& a) {
            answer = a;
            loop.quit();
        });
        // The answer may come during the call itself. Its quit would then have met a loop not yet
        // running and had no effect, and exec would wait on with nothing left to end it.
        if (!answer) loop.exec();
        // The answer holds either a problem or a point. A problem leaves as an exception, so the
        // get below finds a point.
        if (const auto* problem = std::get_if<velk::LocationProblem>(&*answer))
            throw velk::LocationError(*problem);
        return Json{{"point", pointJson(std::get<velk::GeoPoint>(*answer))}};
    });
}

int mapTile(const velkdev::Args& args) {
    return velkdev::single([&] {
        if (args.size() < 3)
            throw std::runtime_error("Usage: velkdev map-tile Z X Y --address TEMPLATE [--allow-local]");
        // Z, X and Y fill the first three places, so the options start at the fourth argument.
        const velkdev::Options options(velkdev::Args(args.begin() + 3, args.end()), {"--allow-local"}, {"--address"});
        const velk::TileKey key{static_cast<int>(options.integer(args[0])), static_cast<int>(options.integer(args[1])),
                                static_cast<int>(options.integer(args[2]))};
        velk::RunLoopMainQueue queue;
        velk::MapTileSource source({address(options), options.has("--allow-local")}, queue);
        // The tile comes back as the return value, so unlike the place search this needs no run of
        // the queue.
        const std::string tile = source.fetch(key);
        const auto size = velk::TilePicture::size(tile);
        // Prints the cache's path for this key together with the size read from the fetched bytes.
        return Json{{"cached", source.cache()->file(key).string()}, {"width", size->first}, {"height", size->second}};
    });
}

VELKDEV_COMMAND("place-search", "QUERY --address TEMPLATE [--allow-local]",
                "the point and note a place search gives ({query} in the address; empty: search off)", placeSearch);
VELKDEV_COMMAND("current-place", "", "where this computer is, as GeoClue answers Use My Location", currentPlace);
VELKDEV_COMMAND("map-tile", "Z X Y --address TEMPLATE [--allow-local]",
                "one map tile fetched into the tile cache ({z}, {x}, {y} in the address)", mapTile);

}  // namespace
