// velkdev bounce FILE OUT --chain CHAIN.json [--start S --end E [--fade-out F]]
// [--tail S] [--protect FILE]... [--host PATH]: renders FILE (the region of
// the trim when given) through the chain of CHAIN.json (an array of effect
// slots) into OUT as the application bounces, and prints what OUT holds
// read back, with whether a host job ran; or {"error": "<sentence>"}.
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Effects/EffectBounce.hpp"
#include "VelkCore/Features/Music/Effects/EffectsJson.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3Process.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"

namespace {

using velkdev::Json;

constexpr const char* bounceUsage =
        "FILE OUT --chain CHAIN.json [--start S --end E [--fade-out F]] [--tail S] [--protect FILE]... [--host PATH]";

// A missing option gives the fallback, but text that does not parse throws, so a mistyped --tail
// ends the command instead of rendering with the default. Sign and size are not checked here.
double bounceSeconds(const velkdev::Options& options, const std::string& name, double fallback) {
    const auto given = options.value(name);
    if (!given) return fallback;
    const auto seconds = velk::NumberText::parseDouble(*given);
    if (!seconds) throw std::runtime_error("Not a number of seconds: " + *given);
    return *seconds;
}

// Array order becomes chain order, and an empty array gives an empty chain. Each slot is turned
// back into text because decodeSlot takes one slot's JSON as a string.
velk::EffectChain chainFrom(const std::string& file) {
    const auto text = velk::FileBytes::read(file);
    if (!text) throw std::runtime_error("Cannot read " + file + ".");
    // With exceptions turned off, malformed text parses to a discarded value. That value is not an
    // array, so broken JSON and JSON of another shape both end in the sentence below.
    const Json slots = Json::parse(*text, nullptr, false);
    if (!slots.is_array()) throw std::runtime_error(file + " is not a JSON array of effect slots.");
    velk::EffectChain chain;
    for (const Json& slot : slots) chain.push_back(velk::EffectsJson::decodeSlot(slot.dump()));
    return chain;
}

Json bounce(const velkdev::Args& args) {
    // The first two arguments are positional, so an option in either place means a file name was
    // left out: "in.wav --chain c.json" stops here instead of writing to a file called --chain.
    if (args.size() < 2 || args[0].starts_with("--") || args[1].starts_with("--"))
        throw std::runtime_error(std::string("Usage: velkdev bounce ") + bounceUsage);
    const velkdev::Options options(velkdev::Args(args.begin() + 2, args.end()), {},
                                   {"--chain", "--start", "--end", "--fade-out", "--tail", "--protect", "--host"});
    const velk::EffectChain chain = chainFrom(options.required("--chain"));
    std::optional<velk::SampleTrim> trim;
    // The two differ only when exactly one was given. Past this check a trim has both ends, so the
    // fallback of 0 below matters for --fade-out alone.
    if (options.has("--start") != options.has("--end")) throw std::runtime_error("--start and --end go together.");
    if (options.has("--fade-out") && !options.has("--start")) throw std::runtime_error("--fade-out needs a trim.");
    if (options.has("--start"))
        trim = velk::SampleTrim(bounceSeconds(options, "--start", 0), bounceSeconds(options, "--end", 0),
                                bounceSeconds(options, "--fade-out", 0));
    std::vector<std::filesystem::path> guarded;
    for (const std::string& file : options.values("--protect")) guarded.emplace_back(file);
    // A relative path is resolved against the current directory, and it is set before the write so
    // that it is in place when the chain is rendered.
    if (const auto host = options.value("--host"))
        velk::VST3Process::useHostExecutable(std::filesystem::absolute(*host));

    const std::filesystem::path out = args[1];
    velk::EffectBounce::write(args[0], trim, chain, out,
                              bounceSeconds(options, "--tail", velk::EffectBounce::defaultTailSeconds), guarded);
    // The figures below come from opening OUT again, not from what was asked of the render.
    const auto written = velk::AudioFile::open(out);
    Json result;
    result["path"] = out.string();
    result["frames"] = written->length();
    result["sampleRate"] = written->sampleRate();
    result["channels"] = written->channels();
    // Worked out from the chain, not observed: one slot that is not bypassed makes it true, while
    // an empty or fully bypassed chain gives false.
    result["hostJob"] = std::any_of(chain.begin(), chain.end(), [](const velk::EffectSlot& slot) { return !slot.bypass; });
    return result;
}

VELKDEV_COMMAND("bounce", bounceUsage, "a sample rendered through an effect chain into a new WAV file, read back",
                [](const velkdev::Args& args) { return velkdev::single([&] { return bounce(args); }); });

}  // namespace
