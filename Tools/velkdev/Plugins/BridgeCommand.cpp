// velkdev bridge BUNDLE [--class ID [--rate HZ] [--set ID=VALUE]... [--state-in FILE]
// [--state-out FILE] [--process FRAMES]]: what the plug-in bridge itself
// answers for a bundle, loaded in this process: its processing classes, and
// for one class its parameters, latency, tail, state sizes, whether it
// prepares, and the peak of a 0.5 impulse run through it. For plug-in
// developers and the bridge's own checks; the application never loads plug-ins.
#include <unicode/unistr.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "velk_vst3.h"

namespace {

using velkdev::Json;

// The most frames given to one process call, and the length of both channel buffers in bridge().
// The two must stay tied, because the call receives a frame count and bare pointers.
constexpr int bridgeBlockFrames = 512;

// Lets a unique_ptr own the bridge's C handle, so the throws that follow a successful open still
// close the module.
struct BridgeModuleCloser {
    void operator()(velk_vst3_module* module) const { velk_vst3_module_close(module); }
};
// In bridge() the effect is declared after its module and is therefore destroyed before it. Keep
// that order, since the effect was created from the module.
struct BridgeEffectDestroyer {
    void operator()(velk_vst3_effect* effect) const { velk_vst3_effect_destroy(effect); }
};

// Lists the classes in the bridge's index order. The info call is told no buffer sizes, so the
// four array lengths are an agreement with the bridge's header and cannot be shortened here alone.
Json bridgeClasses(velk_vst3_module* module) {
    Json classes = Json::array();
    for (std::int32_t i = 0; i < velk_vst3_class_count(module); ++i) {
        std::array<char, 257> id{};
        std::array<char, 64> name{};
        std::array<char, 32> category{};
        std::array<char, 1024> subCategories{};
        // A class whose details cannot be had is left out, so the list may be shorter than the
        // class count.
        if (!velk_vst3_class_info(module, i, id.data(), name.data(), category.data(), subCategories.data())) continue;
        classes.push_back(Json{{"classID", id.data()},
                               {"name", name.data()},
                               {"category", category.data()},
                               {"subcategories", subCategories.data()}});
    }
    return classes;
}

// Lists id, title, value and steps in index order, leaving out parameters whose details cannot be
// had. Titles arrive as UTF-16 in a fixed array and leave as UTF-8 for the JSON.
Json bridgeParameters(velk_vst3_effect* effect) {
    Json parameters = Json::array();
    for (std::int32_t i = 0; i < velk_vst3_parameter_count(effect); ++i) {
        std::uint32_t id = 0;
        std::array<std::uint16_t, 128> title{};
        double value = 0;
        std::int32_t steps = 0;
        if (!velk_vst3_parameter_info(effect, i, &id, title.data(), &value, &steps)) continue;
        // The title ends at its first zero unit. If there is none, find returns the end and all
        // 128 units are used, so no terminator is needed.
        const auto length = std::find(title.begin(), title.end(), 0) - title.begin();
        std::string text;
        // toUTF8String appends, which is why text is a fresh string on each pass. It also replaces
        // unpaired surrogates, so a damaged title still yields valid UTF-8, which the JSON library
        // needs when it writes the result.
        icu::UnicodeString(reinterpret_cast<const char16_t*>(title.data()), static_cast<std::int32_t>(length))
                .toUTF8String(text);
        parameters.push_back(Json{{"id", id}, {"title", text}, {"value", value}, {"steps", steps}});
    }
    return parameters;
}

// The size of a state; its bytes too when asked for.
std::size_t bridgeStateBytes(velk_vst3_effect* effect, std::int32_t which, std::vector<std::uint8_t>* copy) {
    // Starts as null because the free below runs whether or not the call succeeded. The copy has
    // to be made before that free, as the bytes belong to the bridge.
    std::uint8_t* bytes = nullptr;
    std::size_t count = 0;
    const std::int32_t result = velk_vst3_state_get(effect, which, &bytes, &count);
    if (result == 1 && copy) copy->assign(bytes, bytes + count);
    velk_vst3_bytes_free(bytes);
    // A failed read and an empty state both come out as 0.
    return result == 1 ? count : 0;
}

// Splits at the first equals sign: "7=0.25" gives id 7 and value 0.25. Without an equals sign both
// parts stay empty and the text is refused, as it is when either part fails to parse.
std::pair<std::uint32_t, double> bridgeSetting(const std::string& text) {
    const std::size_t equals = text.find('=');
    const auto id = equals == std::string::npos ? std::nullopt : velk::NumberText::parseInt(text.substr(0, equals));
    const auto value = equals == std::string::npos ? std::nullopt : velk::NumberText::parseDouble(text.substr(equals + 1));
    // The id must lie between 0 and 4294967295, so the cast below keeps its value. The parameter's
    // value is not held to a range here.
    if (!id || *id < 0 || *id > 0xFFFFFFFF || !value) throw std::runtime_error("Not a parameter setting: " + text);
    return {static_cast<std::uint32_t>(*id), *value};
}

// Runs in a fixed order: open, list classes, create the effect, restore its state, apply settings,
// list parameters, prepare, process, then read the states. Later steps build on earlier ones, so
// moving one changes what the report describes.
Json bridge(const velkdev::Args& args) {
    if (args.empty() || args[0].starts_with("--"))
        throw std::runtime_error("Usage: velkdev bridge BUNDLE [--class ID ...]");
    const std::string path = args[0];
    const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {},
                                   {"--class", "--rate", "--set", "--state-in", "--state-out", "--process"});
    const std::unique_ptr<velk_vst3_module, BridgeModuleCloser> module(velk_vst3_module_open(path.c_str()));
    if (!module) throw std::runtime_error("Could not open " + path + " as a plug-in bundle.");
    Json result{{"module", true}, {"classes", bridgeClasses(module.get())}};
    const auto classID = options.value("--class");
    // Without a class there is no effect to act on, so the options that need one are refused, not
    // ignored.
    if (!classID) {
        if (options.has("--rate") || options.has("--set") || options.has("--state-in") || options.has("--state-out") ||
            options.has("--process"))
            throw std::runtime_error("These options need --class.");
        return result;
    }

    const std::unique_ptr<velk_vst3_effect, BridgeEffectDestroyer> effect(
            velk_vst3_effect_create(module.get(), classID->c_str()));
    if (!effect) throw std::runtime_error(path + " has no class " + *classID + ".");

    if (const auto stateIn = options.value("--state-in")) {
        std::ifstream in(*stateIn, std::ios::binary);
        if (!in) throw std::runtime_error("Cannot read " + *stateIn + ".");
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Restored ahead of the --set loop, so the settings are applied on top of the saved state
        // and not overwritten by it.
        velk_vst3_state_set(effect.get(), 0, bytes.data(), bytes.size());
    }
    std::vector<std::uint32_t> ids;
    std::vector<double> values;
    // Each setting is used twice: given to the effect at once, and kept for the first process
    // call. ids and values are parallel, with the same index meaning the same setting, and a
    // repeated id stays in both in the order given.
    for (const std::string& setting : options.values("--set")) {
        const auto [id, value] = bridgeSetting(setting);
        velk_vst3_parameter_set(effect.get(), id, value);
        ids.push_back(id);
        values.push_back(value);
    }
    // Taken after the state and settings were applied but before any audio runs, so processing
    // cannot alter the listed values.
    result["parameters"] = bridgeParameters(effect.get());

    double rate = 48000;
    if (const auto text = options.value("--rate")) {
        const auto parsed = velk::NumberText::parseDouble(*text);
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // rates; isfinite then refuses infinity.
        if (!parsed || !(*parsed > 0) || !std::isfinite(*parsed)) throw std::runtime_error("Not a sample rate: " + *text);
        rate = *parsed;
    }
    // The presence test comes first because --process is optional. Without it frames is 0, the
    // loop below never runs, and the peak stays 0.
    const std::int64_t frames = options.has("--process") ? options.integer(options.required("--process")) : 0;
    if (frames < 0) throw std::runtime_error("Not a frame count: " + std::to_string(frames));
    // A failure to prepare is reported, not thrown: the loop is skipped, processed and peak stay
    // 0, and latency, tail and states are still read.
    const bool prepared = velk_vst3_prepare(effect.get(), rate) == 1;

    // The settings reach the processor as changes at the first block's start.
    std::int64_t processed = 0;
    float peak = 0;
    std::array<float, bridgeBlockFrames> left{}, right{};
    while (prepared && processed < frames) {
        // The minimum is taken in 64 bits before narrowing, so a very large frame count cannot
        // overflow the block size. For 1200 frames the blocks are 512, 512 and 176.
        const auto block = static_cast<std::int32_t>(std::min<std::int64_t>(bridgeBlockFrames, frames - processed));
        // Processing happens in place: the peak is read from these same arrays after the call.
        // Without clearing them, one block's output would become the next block's input.
        left.fill(0);
        right.fill(0);
        // One sample in each channel, at the very start of the run. Everything after it is
        // silence, so later blocks hold only what the effect itself still gives out.
        if (processed == 0) left[0] = right[0] = 0.5f;
        const bool first = processed == 0;
        // Only the first block carries the settings; later ones pass null and a count of 0. A
        // failed call ends the loop before its frames are counted, so 1200 frames failing in the
        // second block report 512 processed.
        if (!velk_vst3_process(effect.get(), left.data(), right.data(), block, first ? ids.data() : nullptr,
                               first ? values.data() : nullptr, first ? static_cast<std::int32_t>(ids.size()) : 0))
            break;
        // The largest absolute sample over both channels and all completed blocks, so a negative
        // swing counts like a positive one.
        for (std::int32_t i = 0; i < block; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        processed += block;
    }

    std::vector<std::uint8_t> componentState;
    result["latency"] = velk_vst3_latency(effect.get());
    result["tail"] = velk_vst3_tail(effect.get());
    // One read serves both the reported size and --state-out. It comes after processing, so the
    // state is the one the run left behind.
    result["componentStateBytes"] = bridgeStateBytes(effect.get(), 0, &componentState);
    result["controllerStateBytes"] = bridgeStateBytes(effect.get(), 1, nullptr);
    result["prepared"] = prepared;
    result["processed"] = processed;
    result["peak"] = peak;
    if (const auto stateOut = options.value("--state-out")) {
        std::ofstream out(*stateOut, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(componentState.data()), static_cast<std::streamsize>(componentState.size()));
        // Also reached when the file could not be opened, since writing to a failed stream leaves
        // it failed.
        if (!out) throw std::runtime_error("Cannot write " + *stateOut + ".");
    }
    return result;
}

std::string bridgeDetails() {
    return "Opens BUNDLE (a VST3 bundle, or a .clap file) through the plug-in bridge in this process and\n"
           "lists its processing classes (CLAP plug-ins: their IDs, no category, their features joined by \"|\").\n"
           "With --class: creates that class, restores the component state from --state-in, sets each\n"
           "--set ID=VALUE, lists the parameters, prepares it at --rate (48000), runs a 0.5 impulse\n"
           "through --process FRAMES (the settings as changes of the first block), and writes the\n"
           "component state to --state-out.\n";
}

// bridge() is passed on as a callable, so what it throws is thrown inside single() and not before
// it.
int runBridge(const velkdev::Args& args) {
    return velkdev::single([&] { return bridge(args); });
}

}  // namespace

VELKDEV_COMMAND("bridge",
                "BUNDLE [--class ID [--rate HZ] [--set ID=VALUE]... [--state-in FILE] [--state-out FILE] "
                "[--process FRAMES]]",
                "a plug-in bundle's classes, or one class's parameters, states and processing, through the bridge",
                runBridge, bridgeDetails);
