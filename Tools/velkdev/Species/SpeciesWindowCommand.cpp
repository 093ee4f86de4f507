// velkdev species-window FILE [--start S] [--half]: the species model's input
// image of one 3-second window of a file, and what it holds.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesFrontEnd.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "csimd_species.h"
#include "Vectors/csimd_vector.h"

namespace {

// Decodes one window of a file, turns it into the spectrogram image through the shared
// SpeciesFrontEnd and reports the image's extremes as JSON. The window's length and sample rate
// come from the front end's constants. Both precisions end in the same float image, so the figures
// after the branch are worked out in one way. Bad arguments and a missing transform are thrown as
// runtime_error.
constexpr const char* usageSpeciesWindow = "FILE [--start S] [--half]";
constexpr float speciesSilenceThreshold = 1e-6f;  // the detector's own

velkdev::Json speciesWindow(const velkdev::Args& args) {
    // Must come first: args.begin() + 1 and args[0] below need at least one argument.
    if (args.empty()) throw std::runtime_error(std::string("Usage: velkdev species-window ") + usageSpeciesWindow);
    const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {"--half"}, {"--start"});
    double start = 0;
    if (const auto text = options.value("--start")) {
        const auto parsed = velk::NumberText::parseDouble(*text);
        // Text such as "nan" or "inf" may parse as a double, so finiteness is tested apart from
        // the sign.
        if (!parsed || !std::isfinite(*parsed) || *parsed < 0)
            throw std::runtime_error("The start must be a number of seconds from 0 on: " + *text);
        start = *parsed;
    }

    using velk::SpeciesFrontEnd;
    // Converted before dividing, so a window that is not a whole number of seconds keeps its
    // fraction; at 32 kHz, 96000 samples give 3.0.
    const double seconds = double(SpeciesFrontEnd::windowSamples) / double(SpeciesFrontEnd::sampleRate);
    const std::vector<float> samples =
        velk::AudioDecoder::decode(args[0], start, seconds, double(SpeciesFrontEnd::sampleRate));
    // Caps a decode that runs over the window; a shorter one keeps its own length, which is
    // reported as "samples".
    const auto count = std::min<std::int64_t>(static_cast<std::int64_t>(samples.size()), SpeciesFrontEnd::windowSamples);

    const SpeciesFrontEnd& frontEnd = SpeciesFrontEnd::shared();
    if (!frontEnd.dftSetup()) throw std::runtime_error("The spectrogram's transform could not be set up.");
    SpeciesFrontEnd::Scratch scratch;
    std::vector<float> image(SpeciesFrontEnd::imageValues);
    if (options.has("--half")) {
        // Widened back to float after writing, so min and max show the values as half precision
        // rounded them.
        std::vector<std::uint16_t> half(SpeciesFrontEnd::imageValues);
        frontEnd.writeSpectrogramF16(samples.data(), count, half.data(), scratch);
        csimd_f16_to_f32(half.data(), image.data(), SpeciesFrontEnd::imageValues);
    } else {
        frontEnd.writeSpectrogramF32(samples.data(), count, image.data(), scratch);
    }

    // Among equal cells this picks the first smallest and the last largest.
    const auto [lowest, highest] = std::minmax_element(image.begin(), image.end());
    // Cells lie row after row, so whole division by the columns gives the row: with 100 columns,
    // cell 250 is in row 2.
    const auto loudestRow = (lowest - image.begin()) / SpeciesFrontEnd::columns;
    return velkdev::Json{{"samples", count},
                         {"silent", csimd_is_silent_f32(samples.data(), count, speciesSilenceThreshold) != 0},
                         {"rows", SpeciesFrontEnd::rows},
                         {"columns", SpeciesFrontEnd::columns},
                         {"loudestRow", loudestRow},
                         {"min", *lowest},
                         {"max", *highest}};
}

VELKDEV_COMMAND("species-window", usageSpeciesWindow,
                "the species model's input image of 3 s of FILE at 32 kHz mono from S seconds (default 0), in "
                "single or --half precision: samples, silent, rows, columns, loudestRow (the row of the loudest "
                "cell), min, max",
                [](const velkdev::Args& args) { return velkdev::single([&] { return speciesWindow(args); }); });

}  // namespace
