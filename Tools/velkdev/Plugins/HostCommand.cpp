// velkdev host inspect BUNDLE | parameters BUNDLE CLASSID |
//              render CHAIN.json SOURCE DEST [--tail S] | editor SLOT.json
// One job through the supervisor and the real plug-in host; prints
// {"reply": <the reply>, "seconds": S} or {"error": "<sentence>"}.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Music/Effects/EffectsJson.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace {

namespace fs = std::filesystem;
using velk::VST3HostRequest;
using velkdev::Json;
using Operation = VST3HostRequest::Operation;

// Turns one command line into a single plug-in host request, sends it and returns the reply as
// JSON with the seconds it took. hostRequest picks the operation by the first word and the number
// of words after it, and loads the chain, slot or class while it fills in the request. A
// parameters job sends two requests, because classIn first runs an inspect job to find the class.
// Bad input leaves each step as an exception that carries a sentence.
constexpr const char* hostUsage =
        "Usage: velkdev host inspect BUNDLE | parameters BUNDLE CLASSID | render CHAIN.json SOURCE DEST [--tail S] "
        "| editor SLOT.json";

// The time-outs the application gives each kind of job.
double hostJobTimeout(Operation operation) { return operation == Operation::render ? 300 : 30; }

std::string fileText(const std::string& file) {
    const auto text = velk::FileBytes::read(file);
    if (!text) throw std::runtime_error("Cannot read " + file + ".");
    return *text;
}

velk::EffectChain chainIn(const std::string& file) {
    // Parsing with exceptions off turns malformed text into a discarded value, which is not an
    // array. Broken JSON and valid JSON of another shape therefore end in the same sentence below.
    const Json document = Json::parse(fileText(file), nullptr, false);
    if (!document.is_array()) throw std::runtime_error(file + " is not a JSON list of effect slots.");
    velk::EffectChain chain;
    // decodeSlot takes text, so each parsed slot is written out again for it. Slots keep the
    // file's order, and an empty list gives an empty chain.
    for (const Json& slot : document) chain.push_back(velk::EffectsJson::decodeSlot(slot.dump()));
    return chain;
}

// The class as the bundle lists it, read by an inspect job of its own.
velk::VST3Plugin classIn(const std::string& bundle, const std::string& classID) {
    VST3HostRequest inspect;
    inspect.bundle = fs::absolute(bundle);
    // A reply without a plug-in list counts as an empty one and ends in the "No class" error.
    // value_or returns the list by value, so the loop keeps it alive after the temporary reply is
    // gone.
    for (const velk::VST3Plugin& plugin :
         VST3HostRequest::send(inspect, hostJobTimeout(Operation::inspect)).plugins.value_or(std::vector<velk::VST3Plugin>{}))
        if (plugin.classID == classID) return plugin;
    throw std::runtime_error("No class " + classID + " in " + bundle + ".");
}

VST3HostRequest hostRequest(const velkdev::Args& args) {
    // No arguments give an empty kind, which matches no branch and ends in the usage error.
    const std::string kind = args.empty() ? "" : args[0];
    // The job's words, then its options.
    auto firstOption = args.begin() + (args.empty() ? 0 : 1);
    // Words run up to the first argument that starts with "--", so options must come last. "render
    // c.json in.wav out.wav --tail 2" gives three words and leaves "--tail 2" for the options.
    const velkdev::Args words(firstOption, std::find_if(firstOption, args.end(),
                                                        [](const std::string& word) { return word.starts_with("--"); }));
    const velkdev::Options options(velkdev::Args(firstOption + static_cast<std::ptrdiff_t>(words.size()), args.end()),
                                   {}, {"--tail"});
    VST3HostRequest request;
    // Each kind needs its exact number of words; one too many or too few falls through to the
    // usage error.
    if (kind == "inspect" && words.size() == 1) {
        request.operation = Operation::inspect;
        request.bundle = fs::absolute(words[0]);
    } else if (kind == "parameters" && words.size() == 2) {
        request.operation = Operation::parameters;
        // The request carries the whole plug-in record and not just its ID, hence the lookup in
        // the bundle.
        request.plugin = classIn(words[0], words[1]);
    } else if (kind == "render" && words.size() == 3) {
        request.operation = Operation::render;
        request.chain = chainIn(words[0]);
        request.source = fs::absolute(words[1]);
        request.destination = fs::absolute(words[2]);
        // Without --tail the request keeps its own default tail.
        if (const auto tail = options.value("--tail")) {
            const auto seconds = velk::NumberText::parseDouble(*tail);
            // NaN is not less than zero, so the finite test is needed as well as the sign test. A
            // tail of 0 is accepted.
            if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
                throw std::runtime_error("Not a tail in seconds: " + *tail);
            request.tailSeconds = *seconds;
        }
    } else if (kind == "editor" && words.size() == 1) {
        request.operation = Operation::editor;
        // The file holds one slot object here, not a list of slots as for render.
        request.slot = velk::EffectsJson::decodeSlot(fileText(words[0]));
    } else {
        throw std::runtime_error(hostUsage);
    }
    return request;
}

Json hostJobRun(const velkdev::Args& args) {
    // Built before the clock starts, so reading files and the extra inspect job of parameters are
    // not in the reported seconds.
    const VST3HostRequest request = hostRequest(args);
    const auto start = std::chrono::steady_clock::now();
    const velk::VST3HostReply reply = VST3HostRequest::send(request, hostJobTimeout(request.operation));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The encoded reply is JSON text; parsing it nests it as an object instead of a quoted string.
    return Json{{"reply", Json::parse(reply.encoded())}, {"seconds", seconds}};
}

VELKDEV_COMMAND("host", "inspect BUNDLE | parameters BUNDLE CLASSID | render CHAIN.json SOURCE DEST [--tail S] | editor SLOT.json",
                "one job through the supervisor and the real plug-in host, its reply and how long it took",
                [](const velkdev::Args& args) { return velkdev::single([&] { return hostJobRun(args); }); });

}  // namespace
