// velkdev melody-sounds FILE --root N --notes N,N,... [--trim START:END]
// [--rate HZ]: the pitched buffers a melody track of those notes renders
// ahead, in the order they become ready.
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodySounds.hpp"
#include "VelkCore/Features/Music/Playback/AudioBufferCache.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace {

using velkdev::Json;

// Renders the pitched versions of one sound that a melody would need, and lists them in the order
// they became ready. The command builds a one-track pattern from the requested notes, hands it to
// MelodySounds with the sound file as its source, and waits at a barrier. An observer collects the
// semitone shifts meanwhile, and the buffers are read back through them afterwards. The rendered
// audio goes through a cache given a limit of 512 MiB, the value below.
constexpr std::int64_t melodyCacheBytes = 512ll << 20;

double melodySeconds(const std::string& text) {
    // Infinite and not-a-number values are refused here because the later end <= start test is
    // false for NaN and would let it through.
    if (const auto value = velk::NumberText::parseDouble(text); value && std::isfinite(*value)) return *value;
    throw std::runtime_error("Not a number of seconds: " + text);
}

velk::SampleSource melodySource(const std::filesystem::path& file, const velkdev::Options& options) {
    velk::SampleSource source{file};
    if (const auto trim = options.value("--trim")) {
        // Splits at the first colon: "0.5:2" gives start 0.5 and end 2. Without --trim the source
        // keeps its default trim.
        const std::size_t colon = trim->find(':');
        if (colon == std::string::npos) throw std::runtime_error("--trim takes START:END in seconds.");
        const double start = melodySeconds(trim->substr(0, colon));
        const double end = melodySeconds(trim->substr(colon + 1));
        if (end <= start) throw std::runtime_error("The trim's end must come after its start.");
        source.trim = velk::SampleTrim(start, end, 0);
    }
    return source;
}

int runMelodySounds(const velkdev::Args& args) {
    return velkdev::single([&] {
        // Also catches an option placed before the file. Ruling out an empty list here is what
        // makes args.begin() + 1 valid below.
        if (args.empty() || args[0].starts_with("--")) throw std::runtime_error("Give the sound file first.");
        const std::filesystem::path file = args[0];
        const velkdev::Options options({args.begin() + 1, args.end()}, {}, {"--root", "--notes", "--trim", "--rate"});
        const std::int64_t root = options.integer(options.required("--root"));
        const auto pitches = options.integers(options.required("--notes"));
        if (pitches.empty()) throw std::runtime_error("--notes needs at least one note.");
        // The rate is read as a whole number of hertz, so 44100 works; the range check after it
        // covers the default as well.
        const double rate = options.has("--rate") ? double(options.integer(options.required("--rate"))) : 48000;
        if (rate < 8000 || rate > 384000) throw std::runtime_error("--rate is 8000 … 384000.");
        const velk::SampleSource source = melodySource(file, options);
        // The reader's own sentence for a file that cannot be opened.
        (void)velk::AudioFile::open(file);

        velk::MelodyPattern melody;
        velk::MelodyTrack track;
        track.id = "track";
        // The same id 1 keys the source map given to update and the buffer lookups after it, so
        // the three must change together.
        track.sampleID = 1;
        track.rootNote = root;
        for (std::size_t n = 0; n < pitches.size(); ++n) {
            velk::MelodyNote note;
            note.id = "note" + std::to_string(n);
            note.pitch = pitches[n];
            // Each note gets its own start, 0, 1, 2 and so on, so the notes follow the order of
            // --notes. Its length and velocity stay at their defaults.
            note.start = double(n);
            track.notes.push_back(note);
        }
        melody.tracks.push_back(track);

        auto cache = std::make_shared<velk::AudioBufferCache>(rate, melodyCacheBytes);
        const auto sounds = velk::MelodySounds::make(velk::MelodySounds::standardRenderer(cache));
        std::mutex orderMutex;
        std::vector<std::int64_t> order;
        // Set before update, so that no buffer can become ready unseen. The lock keeps the list
        // whole if the observer is called from several threads; the reads further down take no
        // lock because they come after barrier().
        sounds->setReadyObserver([&](velk::MelodySounds::Key key) {
            const std::lock_guard lock(orderMutex);
            order.push_back(key.semitones);
        });
        sounds->update(melody, {{1, source}});
        sounds->barrier();
        // Nothing became ready although at least one note was asked for, so this is taken as a
        // sound that could not be read.
        if (order.empty()) throw std::runtime_error("The sound could not be read.");
        Json buffers = Json::array();
        // A shift whose buffer is no longer to be had is left out, so "buffers" can be shorter
        // than "order".
        for (const std::int64_t st : order)
            if (const auto buffer = sounds->buffer(1, st))
                buffers.push_back(Json{{"semitones", st}, {"frames", buffer->frameLength}});
        return Json{{"order", order}, {"buffers", std::move(buffers)}};
    });
}

VELKDEV_COMMAND("melody-sounds", "FILE --root N --notes N,N,... [--trim START:END] [--rate HZ]",
                "the pitched buffers a melody track of those notes renders ahead, in order", runMelodySounds);

}  // namespace
