// velkdev denoise IN OUT [--identity]: a noise-reduced 24-bit CAF copy of any audio file.
#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "ModelsFolderReady.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Denoise/DeepFilterNet.hpp"
#include "VelkCore/Features/Audio/Denoise/FileDenoiser.hpp"

namespace {

// The two paths are the first two arguments by position, and everything after them is parsed as
// options. An error thrown anywhere in here leaves through the command's single() wrapper.
velkdev::Json denoiseFile(const velkdev::Args& args) {
    velkdev::finishInterruptedModelInstall();
    // The count is tested before args.begin() + 2 is formed, which would point past the end with
    // fewer than two arguments.
    if (args.size() < 2) throw std::runtime_error("Usage: velkdev denoise IN OUT [--identity]");
    const velkdev::Options options(velkdev::Args(args.begin() + 2, args.end()), {"--identity"}, {});
    // With --identity a constant model built from 1.0 and 1.0 takes the place of load(), so that
    // run doesn't go through loading the installed model.
    const auto network = options.has("--identity")
                             ? std::make_shared<velk::DeepFilterNet>(velk::makeConstantDeepFilterModel(1.0f, 1.0f))
                             : velk::DeepFilterNet::load();
    velkdev::Json progress = velkdev::Json::array();
    velk::FileDenoiser::render(args[0], args[1], *network, [&](double p) { progress.push_back(p); }, {});
    // The written file is opened again after render() returns, so frames, sampleRate and channels
    // describe what landed at OUT, not IN; bits is a fixed 24.
    auto copy = velk::AudioFile::open(args[1]);
    return velkdev::Json{{"frames", copy->length()},
                         {"sampleRate", copy->sampleRate()},
                         {"channels", copy->channels()},
                         {"bits", 24},
                         {"progress", progress}};
}

VELKDEV_COMMAND("denoise", "IN OUT [--identity]",
                "write a noise-reduced 24-bit CAF copy of IN at OUT (installed model, or the identity network): "
                "frames, sampleRate, channels, bits, progress (the fractions reported)",
                [](const velkdev::Args& args) { return velkdev::single([&] { return denoiseFile(args); }); });

}  // namespace
