// velkdev dfn3-features IN [--frames N]: the noise-reduction network's input
// features of the first frames of a file, as the stream computes them.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <span>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Denoise/DeepFilterFrontEnd.hpp"

namespace {

namespace G = velk::DeepFilterGeometry;

// Decodes just the stretch the wanted frames cover, cuts it into hops and runs the analyzer over
// them. A file shorter than that gives fewer frames, not an error.
velkdev::Json features(const velkdev::Args& args) {
    if (args.empty()) throw std::runtime_error("Usage: velkdev dfn3-features IN [--frames N]");
    const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {}, {"--frames"});
    // Asking for 0 frames is allowed and gives an empty list.
    const std::int64_t wanted = options.has("--frames") ? options.integer(*options.value("--frames")) : 8;
    if (wanted < 0) throw std::runtime_error("--frames must not be negative.");

    // Mono at 48 kHz; a last partial hop is completed with silence.
    std::vector<float> samples =
        velk::AudioDecoder::decode(args[0], 0, double(wanted) * G::hop / G::sampleRate, G::sampleRate);
    // The division rounds up, so a partial last hop counts as a frame. With a hop of 480, for
    // example, 1000 samples give (1000 + 479) / 480 = 3 frames, or fewer if fewer were wanted.
    const auto frames = std::min<std::int64_t>(wanted, (std::int64_t(samples.size()) + G::hop - 1) / G::hop);
    // Makes the buffer exactly frames hops long, which keeps every fixed-size span below within
    // it.
    samples.resize(std::size_t(frames) * G::hop, 0.0f);

    // One analyzer takes the hops in file order. A new one for each frame would lose whatever it
    // carries from hop to hop.
    velk::DeepFilterAnalyzer analyzer;
    velkdev::Json list = velkdev::Json::array();
    for (std::int64_t f = 0; f < frames; ++f) {
        const auto hop = std::span<const float, G::hop>(samples.data() + f * G::hop, G::hop);
        const auto frame = analyzer.features(analyzer.analyze(hop));
        list.push_back(velkdev::Json{{"erb", frame.erb}, {"real", frame.real}, {"imag", frame.imag}});
    }
    return velkdev::Json{{"frames", list}};
}

VELKDEV_COMMAND("dfn3-features", "IN [--frames N]",
                "the noise-reduction features of the first N frames (default 8) of a file at 48 kHz mono: "
                "frames (erb: 32 values, real and imag: 96 each)",
                [](const velkdev::Args& args) { return velkdev::single([&] { return features(args); }); });

}  // namespace
