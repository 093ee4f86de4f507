// velkdev host-job REQUEST.json [--host PATH] [--timeout S]: one plug-in host
// job sent as the application sends it; prints the reply's plugins,
// parameters and slot as present, or {"error": "<sentence>"}.
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3Process.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace {

using velkdev::Json;

// The time-outs the application's callers give each kind of job.
double callersTimeout(velk::VST3HostRequest::Operation operation) {
    return operation == velk::VST3HostRequest::Operation::render ? 300 : 30;
}

Json hostJob(const velkdev::Args& args) {
    if (args.empty() || args[0].starts_with("--"))
        throw std::runtime_error("Usage: velkdev host-job REQUEST.json [--host PATH] [--timeout S]");
    const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {}, {"--host", "--timeout"});
    const std::string& requestFile = args[0];
    const auto text = velk::FileBytes::read(requestFile);
    if (!text) throw std::runtime_error("Cannot read " + requestFile + ".");
    const velk::VST3HostRequest request = velk::VST3HostRequest::decoded(*text);

    double timeout = callersTimeout(request.operation);
    if (const auto given = options.value("--timeout")) {
        const auto seconds = velk::NumberText::parseDouble(*given);
        if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
            throw std::runtime_error("Not a time-out in seconds: " + *given);
        timeout = *seconds;
    }
    if (const auto host = options.value("--host"))
        velk::VST3Process::useHostExecutable(std::filesystem::absolute(*host));
    return Json::parse(velk::VST3HostRequest::send(request, timeout).encoded());
}

VELKDEV_COMMAND("host-job", "REQUEST.json [--host PATH] [--timeout S]",
                "one plug-in host job as the application sends it, and its reply",
                [](const velkdev::Args& args) { return velkdev::single([&] { return hostJob(args); }); });

}  // namespace
