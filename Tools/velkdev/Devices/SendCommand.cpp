// `velkdev send`: the card writers on a card folder. `place` puts files on
// the bank channels given; `add` fills the free channels of an existing
// bank; `bank` writes a whole bank; `pool` fills a Pool folder; `joined`
// joins files into cued ones placed one per bank; `collection` plans and
// sends a collection. Each prints what went where and the send's notes.

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "Command.hpp"
#include "DeviceProfileSource.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Devices/Sending/CollectionPlan.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceCollectionSender.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSender.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceJoinedSender.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSource.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"
#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"

namespace {

namespace fs = std::filesystem;

// Splits a command line into a kind, options and files, and hands them to the card writer for that
// kind. sendRun picks the handler, sendArguments separates the files from the options, and each
// handler builds its sources and a sender from the profile's layout. A handler's notes object is
// shared with the sender, which is why the notes are turned into JSON only after the send returns.
// Paths on the card are reported relative to the volume. These two sets must name each option a
// handler reads, since the split depends on them.
const std::set<std::string> sendFlags{"--overwrite", "--keep-audio", "--match-level", "--replace"};
const std::set<std::string> sendValues{"--profile", "--volume", "--set",  "--bank-name", "--bank",    "--name",
                                       "--folder",  "--channel", "--own", "--child",     "--pool-set"};

// The named options apart from the files.
struct SendArguments {
    velkdev::Options options;
    // Kept in command-line order, which decides the slots of a bank and the order of the files
    // handed to the other writers.
    std::vector<std::string> inputs;
};

// Sorts the arguments in one pass, so files and options may be mixed freely. A value option takes
// the next argument whatever it looks like. Other arguments starting with two dashes, including
// unknown ones and a value option with nothing after it, go on to Options. A lone "-" does not
// start with two dashes, so it stays among the inputs, where sendBank reads it as an empty slot.
SendArguments sendArguments(const velkdev::Args& args) {
    velkdev::Args named;
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (sendValues.contains(args[i]) && i + 1 < args.size()) {
            named.push_back(args[i]);
            named.push_back(args[++i]);
        } else if (sendFlags.contains(args[i]) || args[i].starts_with("--")) {
            named.push_back(args[i]);
        } else {
            inputs.push_back(args[i]);
        }
    }
    return {velkdev::Options(named, sendFlags, sendValues), std::move(inputs)};
}

velk::DeviceSender deviceSender(const velkdev::Options& options, std::shared_ptr<velk::DeviceSendNotes> notes) {
    const std::string profile = options.required("--profile");
    // The profile counts as a file when a regular file exists at that path, and as a built-in ID
    // otherwise. A relative path is looked up from the working directory, so a file there with the
    // same name as a built-in ID wins.
    const bool custom = fs::is_regular_file(profile);
    return velk::DeviceSender(velkdev::loadDeviceProfile({!custom, profile}).layout(), std::move(notes));
}

velk::DeviceSource sendSource(const std::string& file, const velkdev::Options& options) {
    velk::DeviceSource source;
    source.file = fs::absolute(file);
    // The name is the file name without its last extension: kick.wav gives kick, and kick.01.wav
    // gives kick.01.
    source.name = source.file.stem().string();
    source.keepAudio = options.has("--keep-audio");
    source.matchLevel = options.has("--match-level");
    return source;
}

velkdev::Json sendNotes(const velk::DeviceSendNotes& notes) {
    velkdev::Json all = velkdev::Json::array();
    for (const std::string& note : notes.all()) all.push_back(note);
    return all;
}

velkdev::Json sendPlace(const SendArguments& arguments) {
    const velkdev::Options& options = arguments.options;
    if (arguments.inputs.empty()) throw std::runtime_error("Give at least one FILE@BANK:CHANNEL.");
    std::vector<velk::DevicePlacedSource> sources;
    for (const std::string& input : arguments.inputs) {
        const std::size_t at = input.rfind('@');
        const std::size_t colon = input.rfind(':');
        if (at == std::string::npos || colon == std::string::npos || colon < at)
            throw std::runtime_error("Not FILE@BANK:CHANNEL: " + input);
        velk::DevicePlacedSource placed{sendSource(input.substr(0, at), options), {}};
        placed.slot.bank = options.integer(input.substr(at + 1, colon - at - 1));
        placed.slot.channel = options.integer(input.substr(colon + 1));
        sources.push_back(std::move(placed));
    }
    std::map<std::int64_t, std::string> bankNames;
    for (const std::string& given : options.values("--bank-name")) {
        // The first = ends the bank number, so the name may hold more of them. A bank named twice
        // keeps the later name.
        const std::size_t equals = given.find('=');
        if (equals == std::string::npos) throw std::runtime_error("Not B=NAME: " + given);
        bankNames[options.integer(given.substr(0, equals))] = given.substr(equals + 1);
    }
    auto notes = std::make_shared<velk::DeviceSendNotes>();
    const fs::path volume = fs::absolute(options.required("--volume"));
    const std::vector<fs::path> paths = deviceSender(options, notes).place(
        sources, options.value("--set"), bankNames, volume, options.has("--overwrite"),
        velk::LiveCardFileManager::shared());
    velkdev::Json placed = velkdev::Json::array();
    // Reads paths by the index of the source, so this relies on place returning one path for each
    // source in the same order.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        placed.push_back(velkdev::Json{{"file", sources[i].source.file.string()},
                                       {"bank", sources[i].slot.bank},
                                       {"channel", sources[i].slot.channel},
                                       {"path", paths[i].lexically_relative(volume).string()}});
    }
    return velkdev::Json{{"placed", placed}, {"notes", sendNotes(*notes)}};
}

velkdev::Json sendAdd(const SendArguments& arguments) {
    const velkdev::Options& options = arguments.options;
    if (arguments.inputs.empty()) throw std::runtime_error("Give at least one FILE.");
    std::vector<velk::DeviceSource> sources;
    for (const std::string& input : arguments.inputs) sources.push_back(sendSource(input, options));
    auto notes = std::make_shared<velk::DeviceSendNotes>();
    // The caller names only the bank; the channels that were filled come back from add and are
    // printed as the result.
    const std::vector<std::int64_t> channels = deviceSender(options, notes).add(
        sources, options.value("--set"), options.integer(options.required("--bank")),
        fs::absolute(options.required("--volume")), velk::LiveCardFileManager::shared());
    return velkdev::Json{{"channels", channels}, {"notes", sendNotes(*notes)}};
}

velkdev::Json sendBank(const SendArguments& arguments) {
    const velkdev::Options& options = arguments.options;
    velk::DeviceBankRequest request;
    request.set = options.value("--set");
    request.number = options.integer(options.required("--bank"));
    request.name = options.value("--name").value_or("");
    request.replaceExisting = options.has("--replace");
    for (const std::string& input : arguments.inputs) {
        // A "-" holds its place as an empty slot, so the files after it keep their positions:
        // kick.wav - snare.wav makes three slots with the middle one empty.
        if (input == "-") request.slots.push_back(std::nullopt);
        else request.slots.push_back(sendSource(input, options));
    }
    auto notes = std::make_shared<velk::DeviceSendNotes>();
    const fs::path volume = fs::absolute(options.required("--volume"));
    const velk::DeviceSender sender = deviceSender(options, notes);
    const fs::path bank = sender.sendBank(request, volume, velk::LiveCardFileManager::shared());
    // What the card's Trash holds now under the bank's name.
    velkdev::Json trashed = velkdev::Json::array();
    std::error_code ec;
    // Runs after the send, so it sees anything the send moved to the Trash, along with matching
    // entries left from before. Errors are collected in ec instead of thrown, so a card without a
    // Trash gives an empty list. A .Trash folder without an info folder sets ec in the inner loop,
    // but it.increment(ec) clears it again when it succeeds, so the outer search goes on.
    for (fs::directory_iterator it(volume, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->path().filename().string().starts_with(".Trash")) continue;
        const fs::path info = it->path() / "info";
        for (fs::directory_iterator entry(info, ec), last; !ec && entry != last; entry.increment(ec)) {
            const std::string name = entry->path().stem().string();
            // The space in the prefix test keeps longer numbers apart: for a bank folder named
            // Bank 1, the entries Bank 1 and Bank 1 2 match, but Bank 10 does not.
            if (name == bank.filename().string() || name.starts_with(bank.filename().string() + " "))
                trashed.push_back(velkdev::Json{{"name", name}, {"info", entry->path().lexically_relative(volume)}});
        }
    }
    return velkdev::Json{{"bank", bank.lexically_relative(volume).string()},
                         {"trashed", trashed},
                         {"notes", sendNotes(*notes)}};
}

velkdev::Json sendPool(const SendArguments& arguments) {
    const velkdev::Options& options = arguments.options;
    std::vector<velk::DeviceSource> sources;
    for (const std::string& input : arguments.inputs) sources.push_back(sendSource(input, options));
    auto notes = std::make_shared<velk::DeviceSendNotes>();
    const fs::path volume = fs::absolute(options.required("--volume"));
    // The tracked form also returns the folders it created, which are listed apart from the
    // written files. Without --folder an empty path is passed.
    const velk::DeviceSender::PoolWrite result = deviceSender(options, notes).sendToPoolTracked(
        sources, options.value("--set"), options.value("--folder").value_or(""), volume,
        velk::LiveCardFileManager::shared());
    velkdev::Json written = velkdev::Json::array();
    for (const fs::path& file : result.written) written.push_back(file.lexically_relative(volume).string());
    velkdev::Json folders = velkdev::Json::array();
    for (const fs::path& folder : result.createdFolders) folders.push_back(folder.lexically_relative(volume).string());
    return velkdev::Json{{"written", written}, {"createdFolders", folders}, {"notes", sendNotes(*notes)}};
}

velkdev::Json sendJoined(const SendArguments& arguments) {
    const velkdev::Options& options = arguments.options;
    std::vector<velk::JoinSource> sources;
    for (const std::string& input : arguments.inputs) sources.emplace_back(fs::absolute(input));
    velk::DeviceJoinedSender::Request request;
    request.name = options.value("--name").value_or("Joined");
    request.channel = options.integer(options.required("--channel"));
    request.set = options.value("--set");
    request.firstBank = options.integer(options.required("--bank"));
    // A plain name here, unlike in sendPlace, where the same option is read as B=NAME.
    request.bankName = options.value("--bank-name").value_or("");
    request.matchLevels = options.has("--match-level");
    auto notes = std::make_shared<velk::DeviceSendNotes>();
    const velk::DeviceSender sender = deviceSender(options, notes);
    const std::vector<velk::DeviceSlot> slots =
        velk::DeviceJoinedSender(sender.layout(), notes)
            .send(sources, request, fs::absolute(options.required("--volume")), velk::LiveCardFileManager::shared());
    velkdev::Json placed = velkdev::Json::array();
    for (const velk::DeviceSlot& slot : slots) placed.push_back(velkdev::Json::array({slot.bank, slot.channel}));
    return velkdev::Json{{"slots", placed}, {"notes", sendNotes(*notes)}};
}

std::vector<std::string> sendCommaList(const std::string& list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= list.size()) {
        // A missing comma becomes the end of the list, so the last item needs no case of its own.
        // For a.wav,,b.wav the commas found are at 5 and 6, then 12 for the end: a.wav is taken,
        // the empty item is skipped, b.wav is taken, and start becomes 13, which ends the loop. An
        // empty list gives no items.
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) items.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

velkdev::Json sendCollection(const SendArguments& arguments) {
    const velkdev::Options& options = arguments.options;
    auto notes = std::make_shared<velk::DeviceSendNotes>();
    const velk::DeviceSender sender = deviceSender(options, notes);
    const fs::path volume = fs::absolute(options.required("--volume"));
    // Each file given becomes one sample, numbered in the order given.
    std::map<std::int64_t, velk::DeviceSource> sources;
    // Numbers run on across calls because each one adds to the shared sources map, whose size
    // gives the next id. With --own a.wav,b.wav and --child Hats=c.wav, the collection's own ids
    // are 1 and 2 and the child's is 3. All --own lists are numbered before any child, wherever
    // they stand on the command line. A file given twice gets two ids.
    const auto idsOf = [&](const std::string& list) {
        std::vector<std::int64_t> ids;
        for (const std::string& file : sendCommaList(list)) {
            const auto id = static_cast<std::int64_t>(sources.size()) + 1;
            sources.emplace(id, sendSource(file, options));
            ids.push_back(id);
        }
        return ids;
    };
    std::vector<std::int64_t> own;
    for (const std::string& list : options.values("--own")) {
        const std::vector<std::int64_t> ids = idsOf(list);
        own.insert(own.end(), ids.begin(), ids.end());
    }
    std::vector<velk::DeviceCollectionPlan::Child> children;
    for (const std::string& given : options.values("--child")) {
        const std::size_t equals = given.find('=');
        if (equals == std::string::npos) throw std::runtime_error("Not NAME=FILE,...: " + given);
        children.push_back({given.substr(0, equals), idsOf(given.substr(equals + 1))});
    }
    velk::SystemCardLister lister;
    // The card is read before planning because the plan is made against its present contents. The
    // plan holds ids only, so send also needs the sources map to find the files behind them.
    const velk::DeviceContents contents = velk::DeviceStick(sender.layout()).read(volume, lister);
    const velk::DeviceCollectionPlan plan = velk::DeviceCollectionPlan::make(
        options.required("--name"), own, children, contents, sender.layout(), options.value("--pool-set"));
    velk::DeviceCollectionSender(sender.layout(), notes)
        .send(plan, sources, volume, velk::LiveCardFileManager::shared());
    const bool toSet = std::holds_alternative<velk::DeviceCollectionPlan::Set>(plan.destination);
    return velkdev::Json{{"destination", toSet ? "set" : "pool"}, {"notes", sendNotes(*notes)}};
}

int sendRun(const velkdev::Args& args) {
    return velkdev::single([&] {
        static const std::map<std::string, velkdev::Json (*)(const SendArguments&)> kinds{
            {"place", sendPlace}, {"add", sendAdd},       {"bank", sendBank},
            {"pool", sendPool},   {"joined", sendJoined}, {"collection", sendCollection}};
        // An empty command line is treated like an unknown kind. Past the check below there is at
        // least one argument, so args.begin() + 1 is valid and drops the kind before the rest is
        // split.
        const auto kind = args.empty() ? kinds.end() : kinds.find(args.front());
        if (kind == kinds.end()) throw std::runtime_error("Give place, add, bank, pool, joined or collection.");
        return kind->second(sendArguments(velkdev::Args(args.begin() + 1, args.end())));
    });
}

VELKDEV_COMMAND("send",
                "place --profile ID --volume DIR [--set NAME] [--overwrite] [--bank-name B=NAME]... [--keep-audio] "
                "[--match-level] FILE@BANK:CHANNEL... | add --profile ID --volume DIR [--set NAME] --bank B FILE... | "
                "bank --profile ID --volume DIR [--set S] --bank N [--name NAME] [--replace] FILE|-... | "
                "pool --profile ID --volume DIR [--set S] [--folder PATH] FILE... | "
                "joined --profile ID --volume DIR [--set S] --bank N --channel C [--name NAME] [--bank-name NAME] "
                "FILE... | collection --profile ID --volume DIR --name NAME [--own FILE,...] [--child NAME=FILE,...]... "
                "[--pool-set S]",
                "samples placed into bank channels of a card folder, added to a bank's free channels, written as a "
                "whole bank, into a Pool folder, joined one file per bank, or as a collection",
                sendRun);

}  // namespace
