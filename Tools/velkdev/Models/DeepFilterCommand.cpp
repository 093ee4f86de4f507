// velkdev dfn3 IN OUT [--identity]: a 48 kHz mono file noise-reduced in one go.
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <cmath>

#include "Command.hpp"
#include "ModelsFolderReady.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Denoise/DeepFilterStream.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace {

// Writes the samples as a mono 32-bit float WAV at the network's rate. A failure to open, write or
// close throws with the path in the message.
void writeFloatWav(const std::filesystem::path& path, const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = int(velk::DeepFilterNet::sampleRate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("Cannot write " + path.string() + ": " + sf_strerror(nullptr));
    const auto count = sf_count_t(samples.size());
    // An empty buffer counts as written without a call, which leaves a WAV with no samples.
    // Otherwise a short write is a failure.
    const bool written = count == 0 || sf_writef_float(file, samples.data(), count) == count;
    // The error text is taken before the close, as sf_close frees the handle it is read from.
    const std::string why = written ? "" : sf_strerror(file);
    // The close stands first in the condition so that it runs even after a failed write. The other
    // way round, a failed write would skip it and leak the handle.
    if (sf_close(file) != 0 || !written) throw std::runtime_error("Cannot write " + path.string() + ": " + why);
}

velkdev::Json denoise(const velkdev::Args& args) {
    velkdev::finishInterruptedModelInstall();
    if (args.size() < 2) throw std::runtime_error("Usage: velkdev dfn3 IN OUT [--identity]");
    // The two paths are cut off before parsing, which relies on the count check above.
    const velkdev::Options options(velkdev::Args(args.begin() + 2, args.end()), {"--identity"}, {});
    const auto info = velk::AudioDecoder::fileInfo(args[0]);
    // Other rates and channel counts are refused, not converted.
    if (info.sampleRate != velk::DeepFilterNet::sampleRate || info.channels != 1)
        throw std::runtime_error(args[0] + " is not 48 kHz mono.");
    const auto audio = velk::AudioDecoder::decodeForAnalysis(args[0], info.duration + 1, velk::DeepFilterNet::sampleRate);

    // With --identity the network is built from a constant model, so load() is not called.
    const auto network = options.has("--identity")
                             ? std::make_shared<velk::DeepFilterNet>(velk::makeConstantDeepFilterModel(1.0f, 1.0f))
                             : velk::DeepFilterNet::load();
    const auto out = network->enhance(audio.samples, {});
    // The WAV goes to the temporary path handed over here, not straight to OUT, and errors from
    // writing it surface through this call.
    velk::AtomicFileReplace::replace(args[1], [&](const std::filesystem::path& temporary) { writeFloatWav(temporary, out); });

    // The largest absolute sample: -0.8 and 0.5 give 0.8, and an empty output gives 0.
    float peak = 0.0f;
    for (float s : out) peak = std::max(peak, std::fabs(s));
    return velkdev::Json{{"samples", out.size()},
                         {"frames", velk::DeepFilterStream::framesFor(std::int64_t(audio.samples.size()))},
                         {"peak", peak}};
}

VELKDEV_COMMAND("dfn3", "IN OUT [--identity]",
                "noise-reduce a 48 kHz mono file with the installed model (or the identity network) into a 32-bit "
                "float WAV: samples, frames analysed, peak",
                [](const velkdev::Args& args) { return velkdev::single([&] { return denoise(args); }); });

}  // namespace
