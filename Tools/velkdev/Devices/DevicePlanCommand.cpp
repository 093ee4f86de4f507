// `velkdev device-plan`: what a send would do before it touches a card: the
// channel plan of a bank send with its issues and sentences, or the plan of a
// whole collection.

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Sending/ChannelPlan.hpp"
#include "VelkCore/Features/Devices/Sending/CollectionPlan.hpp"
#include "VelkCore/Features/Devices/Sending/SendSummary.hpp"
#include "VelkCore/Support/DataStructures/Overloaded.hpp"

namespace {

// One text serves the command's registration and the error for an unknown subcommand, so the two
// cannot drift apart.
constexpr const char* devicePlanUsage =
    "channels --profile ID --count N [--pick I:C]... [--same C] [--start B] [--filled B:C,C...]... [--replace] "
    "[--unusable B,...] [--room N] [--set NAME] [--replacing] | collection --profile ID --name NAME [--own ID,...] "
    "[--child NAME=ID,...]... [--card DIR] "
    "[--pool-set NAME]";

// The id must match exactly. An unknown one throws, so callers can ask for the layout without
// testing the result.
const velk::DeviceProfile& devicePlanProfile(const std::string& id) {
    for (const velk::DeviceProfile& profile : velk::DeviceProfile::builtIn())
        if (profile.id == id) return profile;
    throw std::runtime_error("No device profile is called " + id + ".");
}

// "B:rest" at its first colon; both parts must be present.
std::pair<std::string, std::string> devicePlanPair(const std::string& text, char separator, const char* option) {
    const std::size_t at = text.find(separator);
    if (at == std::string::npos) throw std::runtime_error(std::string(option) + " needs " + separator + ": " + text);
    // Only the first separator splits, so "2:1,3" gives "2" and "1,3", and any later colon stays
    // in the second part.
    return {text.substr(0, at), text.substr(at + 1)};
}

velkdev::Json devicePlanText(const std::optional<std::string>& text) {
    return text ? velkdev::Json(*text) : velkdev::Json(nullptr);
}

// Turns the options into the inputs of DeviceChannelPlan::make and writes the plan as JSON. No
// card is read: which channels are taken, which banks are unusable and how much room there is all
// come from the command line, so a situation can be tried without a drive.
velkdev::Json channelsReport(const velkdev::Args& args) {
    // The first list holds the options that stand alone, the second those that take a value. A new
    // option has to be entered in one of them as well as read below.
    const velkdev::Options options(
        args, {"--replace", "--replacing"},
        {"--profile", "--count", "--pick", "--same", "--start", "--filled", "--unusable", "--room", "--set"});
    const velk::DeviceLayout layout = devicePlanProfile(options.required("--profile")).layout();
    const std::int64_t count = options.integer(options.required("--count"));
    // This has to come before the cast to size_t below, where -1 would turn into an enormous
    // vector length.
    if (count < 0) throw std::runtime_error("--count cannot be negative.");

    // Picks name the sample by its place in the send, from 0.
    std::vector<std::optional<std::int64_t>> overrides(static_cast<std::size_t>(count));
    // With `--count 3 --pick 1:5` the overrides become none, 5, none. A second pick for the same
    // sample replaces the first.
    for (const std::string& pick : options.values("--pick")) {
        const auto [index, channel] = devicePlanPair(pick, ':', "--pick");
        const std::int64_t at = options.integer(index);
        // The valid range is 0 to count - 1, so with a count of 0 any pick is refused. The test
        // also protects the index on the next line.
        if (at < 0 || at >= count) throw std::runtime_error("--pick names no sample of the send: " + pick);
        overrides[static_cast<std::size_t>(at)] = options.integer(channel);
    }
    const velk::DeviceChannelRule rule =
        options.value("--same") ? velk::DeviceChannelRule::sameChannel(options.integer(*options.value("--same")))
                                : velk::DeviceChannelRule::fillBanks();
    // Without --start the plan begins at the lowest bank number the layout allows, which need not
    // be 0 or 1.
    const std::int64_t start = options.value("--start") ? options.integer(*options.value("--start"))
                                                        : layout.bankLayout().bankNumbers.lowerBound;
    std::map<std::int64_t, std::set<std::int64_t>> filled;
    for (const std::string& bank : options.values("--filled")) {
        const auto [number, channels] = devicePlanPair(bank, ':', "--filled");
        // operator[] creates the bank on first use and finds it again later, so repeated options
        // add up: `--filled 2:1,3 --filled 2:4` leaves bank 2 with 1, 3 and 4. The set drops
        // repeated channels.
        auto& slots = filled[options.integer(number)];
        for (const std::int64_t channel : options.integers(channels)) slots.insert(channel);
    }
    std::set<std::int64_t> unusable;
    if (const auto banks = options.value("--unusable"))
        for (const std::int64_t bank : options.integers(*banks)) unusable.insert(bank);
    // Stays empty without --room, so "no limit given" is distinct from a room of 0.
    std::optional<std::int64_t> room;
    if (const auto text = options.value("--room")) room = options.integer(*text);

    const velk::DeviceChannelPlan plan =
        velk::DeviceChannelPlan::make(overrides, rule, start, filled, layout, options.has("--replace"), unusable, room);
    velkdev::Json slots = velkdev::Json::array();
    // A sample without a place is written as null and not skipped, so the positions in this array
    // stay those of plan.slots.
    for (const auto& slot : plan.slots)
        slots.push_back(slot ? velkdev::Json::array({slot->bank, slot->channel}) : velkdev::Json(nullptr));
    velkdev::Json issues = velkdev::Json::array();
    for (const velk::DevicePlanIssue& issue : plan.issues)
        issues.push_back({{"case", issue.caseName()}, {"message", issue.message()}, {"blocking", issue.isBlocking()}});
    // Only the case names are listed here, to show the order that orderedIssues() gives; the
    // messages and blocking flags are found in "issues", which keeps the plan's own order.
    velkdev::Json ordered = velkdev::Json::array();
    for (const velk::DevicePlanIssue& issue : plan.orderedIssues()) ordered.push_back(issue.caseName());

    const bool replacing = options.has("--replacing");
    // The sentence depends on the layout: a device whose files lie in the root gets the reels
    // wording, which takes only the plan, and other devices get the bank wording with set name and
    // replacing.
    const std::optional<std::string> summary =
        layout.bankLayout().isRootFiles
            ? velk::DeviceSendSummary::reels(plan)
            : velk::DeviceSendSummary::banks(options.value("--set"), plan, replacing, layout.supportsSets(), &layout);
    // The button title receives the start bank only with --replacing. That flag affects the
    // wording alone, while --replace is the one that goes into the plan itself.
    return velkdev::Json{{"slots", slots},
                         {"issues", issues},
                         {"ordered", ordered},
                         {"blocked", plan.isBlocked()},
                         {"summary", devicePlanText(summary)},
                         {"button", velk::DeviceSendSummary::buttonTitle(
                                        count, replacing ? std::optional(start) : std::nullopt, false)}};
}

// The object starts with every key at its empty value and each case fills in its own, so a reader
// sees the same five keys for a set, a pool or no destination.
velkdev::Json destinationJson(const velk::DeviceCollectionPlan::Destination& destination) {
    using Plan = velk::DeviceCollectionPlan;
    velkdev::Json out{{"kind", "none"},
                      {"name", nullptr},
                      {"set", nullptr},
                      {"banks", velkdev::Json::array()},
                      {"groups", velkdev::Json::array()}};
    // The None handler does nothing because the defaults already describe it. It still has to be
    // there, since std::visit needs a handler for each alternative.
    std::visit(
        velk::Overloaded{
            [&](const Plan::Set& set) {
                out["kind"] = "set";
                out["name"] = set.name;
                for (const Plan::Bank& bank : set.banks)
                    out["banks"].push_back({{"number", bank.number}, {"name", bank.name}, {"samples", bank.samples}});
            },
            [&](const Plan::Pool& pool) {
                out["kind"] = "pool";
                out["set"] = devicePlanText(pool.set);
                for (const Plan::PoolGroup& group : pool.groups)
                    out["groups"].push_back({{"path", group.path}, {"samples", group.samples}});
            },
            [](const Plan::None&) {},
        },
        destination);
    return out;
}

// Plans a whole collection from its own sample ids and its children. The card is optional, and its
// contents are the only thing read from disk.
velkdev::Json collectionReport(const velkdev::Args& args) {
    const velkdev::Options options(args, {}, {"--profile", "--name", "--own", "--child", "--card", "--pool-set"});
    const velk::DeviceLayout layout = devicePlanProfile(options.required("--profile")).layout();
    const std::string name = options.required("--name");
    const std::vector<std::int64_t> own = options.integers(options.value("--own").value_or(""));
    std::vector<velk::DeviceCollectionPlan::Child> children;
    for (const std::string& child : options.values("--child")) {
        // Ids never hold "=", names may.
        const std::size_t at = child.rfind('=');
        // For "A=B=4,5" the split falls at the second sign, giving the name "A=B" and the ids 4
        // and 5.
        if (at == std::string::npos) throw std::runtime_error("--child needs NAME=ID,...: " + child);
        children.push_back({child.substr(0, at), options.integers(child.substr(at + 1))});
    }
    // Without --card this stays a default-constructed value, so the plan is made with nothing
    // known about a drive.
    velk::DeviceContents contents;
    if (const auto card = options.value("--card")) {
        // Tested up front so that a mistyped path is reported as an error and not planned as if it
        // were a card.
        if (!std::filesystem::is_directory(*card)) throw std::runtime_error("No folder at " + *card + ".");
        // The system lister is declared before the cached one because the latter is built on top
        // of it and is destroyed first.
        velk::SystemCardLister system;
        velk::CachedCardLister lister(system);
        contents = velk::DeviceStick(layout).read(*card, lister);
    }
    const velk::DeviceCollectionPlan plan =
        velk::DeviceCollectionPlan::make(name, own, children, contents, layout, options.value("--pool-set"));
    return velkdev::Json{{"destination", destinationJson(plan.destination)},
                         {"warnings", plan.warnings},
                         {"blockers", plan.blockers},
                         {"blocked", plan.isBlocked()},
                         {"sampleCount", plan.sampleCount()},
                         {"sampleIDs", plan.sampleIDs()}};
}

int devicePlanRun(const velkdev::Args& args) {
    return velkdev::single([&] {
        // With no arguments begin() + 1 would point past the end, so the range is then end() to
        // end(), an empty list. The two tests below check for empty again before front(), and the
        // call falls through to the usage error.
        const velkdev::Args rest(args.empty() ? args.end() : args.begin() + 1, args.end());
        if (!args.empty() && args.front() == "channels") return channelsReport(rest);
        if (!args.empty() && args.front() == "collection") return collectionReport(rest);
        throw std::runtime_error(std::string("Usage: velkdev device-plan ") + devicePlanUsage);
    });
}

VELKDEV_COMMAND("device-plan", devicePlanUsage,
                "what a send would do before it touches a card: a bank send's channels, issues, sentence and button "
                "(picks count samples from 0), or where a whole collection goes",
                devicePlanRun);

}  // namespace
