// The per-sample device settings a library keeps: store sets, then list
// every stored one.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "DeviceValuesJson.hpp"
#include "Options.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryDeviceValues.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

// Stores each --set through the library's device-values area, then reads the area back and prints
// what it holds, so the listing covers sets kept from earlier runs as well as those just given.
// The sets are parsed and stored one by one in command-line order, so a malformed one stops the
// run after the ones before it have already gone to the store.
int runDeviceValues(const velkdev::Args& args) {
    return velkdev::single([&] {
        const velkdev::Options parse(args, {}, {"--library", "--set"});
        velk::LibraryStore store(parse.libraryFile());
        auto& area = store.deviceValues();
        for (const std::string& set : parse.values("--set")) {
            // SAMPLE:DEVICE:JSON; the JSON may hold colons of its own.
            const auto first = set.find(':');
            // Only the first two colons split the text, and a missing first colon carries npos
            // over, so one test covers both failures. In 12:squid:{"level":40} they stand at 2 and
            // 8, giving sample 12, device squid and the rest as JSON.
            const auto second = first == std::string::npos ? first : set.find(':', first + 1);
            if (second == std::string::npos) throw std::runtime_error("Expected SAMPLE:DEVICE:JSON: " + set);
            area.setDeviceValues({{parse.integer(set.substr(0, first)),
                                   velkdev::json::deviceValues(set.substr(second + 1))}},
                                 set.substr(first + 1, second - first - 1));
        }
        const auto stored = area.deviceValues();
        std::vector<std::int64_t> samples;
        for (const auto& entry : stored) samples.push_back(entry.first);
        std::sort(samples.begin(), samples.end());
        velkdev::Json values = velkdev::Json::object();
        // Sorted as numbers before they become text keys, so sample 9 is added before sample 10.
        for (const std::int64_t sample : samples) {
            const auto& devices = stored.at(sample);
            std::vector<std::string> ids;
            for (const auto& entry : devices) ids.push_back(entry.first);
            std::sort(ids.begin(), ids.end());
            velkdev::Json bySample = velkdev::Json::object();
            for (const auto& id : ids) bySample[id] = velkdev::json::deviceValuesObject(devices.at(id));
            values[std::to_string(sample)] = std::move(bySample);
        }
        return velkdev::Json{{"values", std::move(values)}};
    });
}

VELKDEV_COMMAND("device-values", "--library DATA_DIR [--set SAMPLE:DEVICE:JSON]...",
                "stores each set of a sample's device settings, then lists every stored set", runDeviceValues);

}  // namespace
