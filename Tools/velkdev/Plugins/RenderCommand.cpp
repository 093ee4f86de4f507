// velkdev render FILE OUT [...]: a sound as the user hears it, written as an export writes it.
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <cmath>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Music/Trim/TrimExporter.hpp"

namespace {

// Exports a sound file, or a region of it, in a chosen format and reports what the written file
// holds. render settles the output format first, builds a trim only when a region, fade or edit
// option is given, and passes both to TrimExporter::write. It then opens the result again, so the
// report describes the file on disk and not the format that was asked for. Bad options and a
// result that cannot be opened end in exceptions.
constexpr const char* usageRender =
    "FILE OUT [--start S] [--end E] [--fade-out F] [--edit JSON] [--declick] [--bits keep|16|24|float] "
    "[--rate HZ] [--mono|--stereo] [--match-level]";

// The fallback serves only a missing option; text that does not parse throws instead of quietly
// becoming the fallback.
double numberRender(const velkdev::Options& options, const std::string& name, double otherwise) {
    const auto text = options.value(name);
    if (!text) return otherwise;
    if (const auto parsed = velk::NumberText::parseDouble(*text)) return *parsed;
    throw std::runtime_error("Not a number: " + *text);
}

velk::ExportFormat formatOf(const velkdev::Options& options, const std::filesystem::path& out) {
    velk::ExportFormat format;
    std::string extension = out.extension().string();
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast. Lowering the case lets "OUT.WAV" match ".wav".
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".wav") format.container = velk::ExportContainer::wav;
    else if (extension == ".aiff" || extension == ".aif") format.container = velk::ExportContainer::aiff;
    else if (extension == ".flac") format.container = velk::ExportContainer::flac;
    else throw std::runtime_error("OUT must end in .wav, .aiff or .flac");
    // A missing --bits means the same as "keep": no branch below sets a bit depth, so the format's
    // default stands.
    const std::string bits = options.value("--bits").value_or("keep");
    if (bits == "16") format.bitDepth = velk::ExportFormat::BitDepth::int16;
    else if (bits == "24") format.bitDepth = velk::ExportFormat::BitDepth::int24;
    else if (bits == "float") format.bitDepth = velk::ExportFormat::BitDepth::float32;
    else if (bits != "keep") throw std::runtime_error("--bits takes keep, 16, 24 or float");
    // Set only when asked, so the fallback 0 never reaches the format.
    if (options.has("--rate")) format.sampleRate = numberRender(options, "--rate", 0);
    format.mono = options.has("--mono");
    format.stereo = options.has("--stereo");
    return format;
}

// What the written file holds, read back as any reader would.
velkdev::Json readBack(const std::filesystem::path& path) {
    // libsndfile expects the format field to be zero when it opens an ordinary file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw std::runtime_error("The written file cannot be read back.");
    // Samples are interleaved, so the buffer needs frames times channels: 48000 stereo frames take
    // 96000 floats. The read below counts in frames, not in single samples.
    std::vector<float> frames(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    float peak = 0;
    // The peak is the largest absolute sample over all channels: 0.25 and -0.5 give 0.5. A file
    // with no frames gives 0.
    for (const float v : frames) peak = std::max(peak, std::fabs(v));
    // If the settings cannot be read, the report still comes out, with a null bitDepth and float
    // false.
    const auto settings = velk::AudioFileSettings::read(path).value_or(velk::AudioFileSettings{});
    return velkdev::Json{{"path", path.string()},
                         {"frames", info.frames},
                         {"sampleRate", info.samplerate},
                         {"channels", info.channels},
                         {"bitDepth", settings.linearPCMBitDepth ? velkdev::Json(*settings.linearPCMBitDepth)
                                                                 : velkdev::Json(nullptr)},
                         {"float", settings.linearPCMIsFloat.value_or(false)},
                         {"peak", peak}};
}

velkdev::Json render(const velkdev::Args& args) {
    if (args.size() < 2) throw std::runtime_error(std::string("Usage: velkdev render ") + usageRender);
    const std::filesystem::path source = args[0];
    const std::filesystem::path out = args[1];
    // The first two arguments are always FILE and OUT; options are looked for only after them.
    const velkdev::Options options(velkdev::Args(args.begin() + 2, args.end()),
                                   {"--declick", "--mono", "--stereo", "--match-level"},
                                   {"--start", "--end", "--fade-out", "--edit", "--bits", "--rate"});
    const auto format = formatOf(options, out);
    // Stays empty when none of the four options is given, and the exporter then gets no trim at
    // all.
    std::optional<velk::SampleTrim> trim;
    if (options.has("--start") || options.has("--end") || options.has("--fade-out") || options.has("--edit")) {
        const velk::SampleEdit edit =
            options.has("--edit") ? velk::SampleEdit::fromJson(*options.value("--edit")) : velk::SampleEdit{};
        // Without --end the region runs to the end of the source. "--fade-out 2" alone on a 10
        // second file gives the region 0 to 10 with a fade of 2.
        const double end = options.has("--end") ? numberRender(options, "--end", 0)
                                                : velk::AudioDecoder::fileInfo(source).duration;
        trim = velk::SampleTrim(numberRender(options, "--start", 0), end, numberRender(options, "--fade-out", 0), edit);
    }
    // Either true or unset, never false: without the flag the choice is left to the exporter.
    const std::optional<bool> declick = options.has("--declick") ? std::optional<bool>(true) : std::nullopt;
    velk::TrimExporter::write(source, trim, format, out, std::nullopt, declick, options.has("--match-level"));
    return readBack(out);
}

VELKDEV_COMMAND("render", usageRender,
                "write FILE's region with its edit, fades and format to OUT as an export does (the container by "
                "OUT's extension, --edit a sound edit's JSON) and print it read back: path, frames, sampleRate, "
                "channels, bitDepth, float, peak",
                [](const velkdev::Args& args) { return velkdev::single([&] { return render(args); }); });

}  // namespace
