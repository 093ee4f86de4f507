// `velkdev card`: what a card (any folder) holds for one profile, and what
// given paths on it are to the device.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "DeviceProfileSource.hpp"
#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Support/DataStructures/Overloaded.hpp"

namespace {

// One text for the command's registration and for both usage errors, so that they cannot drift
// apart.
constexpr const char* cardUsage = "VOLUME (--builtin ID | --profile FILE.json) [--locate PATH]...";

// Works for any value type that Json can be built from; an empty optional becomes null, so the key
// stays in the output.
template <class T>
velkdev::Json cardOptional(const std::optional<T>& value) {
    return value ? velkdev::Json(*value) : velkdev::Json(nullptr);
}

// Calls itself for the children, so the JSON nests as deep as the folders do. A folder without
// children ends the descent with an empty array.
velkdev::Json cardPoolFoldersJson(const std::vector<velk::DevicePoolFolder>& folders) {
    velkdev::Json out = velkdev::Json::array();
    for (const velk::DevicePoolFolder& folder : folders) {
        out.push_back({{"name", folder.name},
                       {"path", folder.path},
                       {"sampleCount", folder.sampleCount},
                       {"children", cardPoolFoldersJson(folder.children)}});
    }
    return out;
}

// The name is null for a set that has none, while title() is written in either case, so a reader
// has something to show for it.
velkdev::Json cardSetJson(const velk::DeviceSet& set) {
    velkdev::Json banks = velkdev::Json::array();
    for (const velk::DeviceBank& bank : set.banks) {
        banks.push_back({{"number", bank.number},
                         {"name", bank.name},
                         {"filled", bank.filled},
                         {"slotCount", bank.slotCount},
                         {"files", bank.files},
                         {"hasSubfolders", bank.hasSubfolders}});
    }
    return velkdev::Json{{"name", cardOptional(set.name)},
                         {"title", set.title()},
                         {"hasPool", set.hasPool},
                         {"ownSampleCount", set.ownSampleCount},
                         {"banks", banks},
                         {"poolFolders", cardPoolFoldersJson(set.poolFolders)}};
}

// Each kind of location has its own lambda and there is no catch-all, so a new kind does not
// compile until it is handled here. The slot is null when the bank location carries none.
velkdev::Json cardLocationJson(const velk::DeviceLocation& location) {
    return std::visit(velk::Overloaded{
                          [](const velk::DeviceLocation::Bank& bank) {
                              return velkdev::Json{{"kind", "bank"},
                                                   {"set", cardOptional(bank.set)},
                                                   {"number", bank.number},
                                                   {"slot", cardOptional(bank.slot)}};
                          },
                          [](const velk::DeviceLocation::Pool& pool) {
                              return velkdev::Json{
                                  {"kind", "pool"}, {"set", cardOptional(pool.set)}, {"folders", pool.folders}};
                          },
                          [](const velk::DeviceLocation::Other&) { return velkdev::Json{{"kind", "other"}}; },
                      },
                      location.value);
}

// Returns the card's report and fills located on the side, because those entries are printed as
// separate lines and not as part of the report.
velkdev::Json cardReport(const velkdev::Args& args, std::vector<velkdev::Json>& located) {
    std::optional<std::filesystem::path> volume;
    std::optional<velkdev::DeviceProfileSource> source;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option in last place has no value, matches none of the branches below and so ends in
        // the usage error.
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--builtin" && hasValue) {
            // A profile given again replaces the one before, whether built-in or from a file,
            // while each --locate adds a path.
            source = velkdev::DeviceProfileSource{true, args[++i]};
        } else if (args[i] == "--profile" && hasValue) {
            source = velkdev::DeviceProfileSource{false, args[++i]};
        } else if (args[i] == "--locate" && hasValue) {
            paths.push_back(args[++i]);
        } else if (!volume && !args[i].starts_with("--")) {
            // Only the first bare word is the volume; a second one falls through to the usage
            // error, as does an unknown option.
            volume = args[i];
        } else {
            throw std::runtime_error(std::string("Usage: velkdev card ") + cardUsage);
        }
    }
    // Volume and profile are required; paths to locate may be missing, which leaves located empty.
    if (!volume || !source) throw std::runtime_error(std::string("Usage: velkdev card ") + cardUsage);
    const velk::DeviceStick stick(velkdev::loadDeviceProfile(*source).layout());

    velk::SystemCardLister system;
    // Everything read from the card goes through this one pass, which works on top of system. It
    // refers to system, which therefore has to be declared first and live longer.
    velk::CachedCardLister pass(system);
    const velk::DeviceContents contents = stick.read(*volume, pass);
    velkdev::Json sets = velkdev::Json::array();
    for (const velk::DeviceSet& set : contents.sets) sets.push_back(cardSetJson(set));
    velkdev::Json out{{"hasRoot", contents.hasRoot},
                      {"sets", sets},
                      {"hasPool", contents.hasPool},
                      {"poolFolders", cardPoolFoldersJson(contents.poolFolders)},
                      {"isForDevice", stick.isForDevice(*volume, pass)},
                      {"audioFileCount", stick.audioFileCount(*volume, pass)},
                      {"looseFileBytes", stick.looseFileBytes(*volume, pass)}};
    // Taken after all the reads above, so that it covers every one of them. It is asked of system
    // and not of the pass, as only what went through to the system counts.
    out["listings"] = system.listings();
    // Paths are judged by the profile's layout alone, without the lister, so this adds no
    // listings.
    for (const std::string& path : paths)
        located.push_back({{"path", path}, {"location", cardLocationJson(stick.layout().location(path))}});
    return out;
}

// The status of single decides whether the located lines follow. When the report failed they are
// left out, even if some had been collected.
int cardRun(const velkdev::Args& args) {
    std::vector<velkdev::Json> located;
    const int status = velkdev::single([&] { return cardReport(args, located); });
    if (status == 0) {
        for (const velkdev::Json& line : located) velkdev::printLine(line);
    }
    return status;
}

// cardRun prints the report first and then one line for each --locate path, in the order given.
VELKDEV_COMMAND("card", cardUsage,
                "what a card holds for one profile (sets, banks, pool, counts, listings), and what paths on it are",
                cardRun);

}  // namespace
