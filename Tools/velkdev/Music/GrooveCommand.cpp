// velkdev groove --preset ID --labels L,L,... [--bars N]: a built-in groove
// laid over tracks of those labels, as the drum machine's groove menu does.
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"

namespace {

using velkdev::Json;

// Splits at commas and drops empty pieces, so "Kick,,Snare," gives Kick and Snare. The end of the
// text counts as a final comma. Once start has passed the size the loop ends, so substr never gets
// a start beyond the text.
std::vector<std::string> grooveLabels(const std::string& list) {
    std::vector<std::string> labels;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) labels.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return labels;
}

int runGroove(const velkdev::Args& args) {
    return velkdev::single([&] {
        const velkdev::Options options(args, {}, {"--preset", "--labels", "--bars"});
        const std::string id = options.required("--preset");
        const auto groove = velk::DrumPreset::preset(id, {});
        if (!groove) throw std::runtime_error("No groove has the id \"" + id + "\".");
        const auto labels = grooveLabels(options.required("--labels"));
        // Checked before any track is added. The 8 in the message is fixed text and has to follow
        // maxTracks if that changes.
        if (labels.size() > velk::DrumPattern::maxTracks) throw std::runtime_error("A pattern holds at most 8 tracks.");
        velk::DrumPattern pattern({}, 0, options.has("--bars") ? options.integer(options.required("--bars")) : 1);
        // The tracks must exist before apply, which lays the groove over them. They have no
        // sample, as only their labels matter here.
        for (const auto& label : labels) pattern.addTrack(velk::DrumTrack::unassignedSampleID, label, label, {}, false);
        pattern.apply(*groove);
        Json tracks = Json::array();
        for (const auto& track : pattern.tracks) {
            std::string hits;
            hits.reserve(track.hits().size());
            // One character per step: hits on steps 0 and 4 of eight read "x...x...".
            for (const bool on : track.hits()) hits += on ? 'x' : '.';
            tracks.push_back(Json{{"label", track.label}, {"hits", std::move(hits)}});
        }
        // Swing is read from the pattern after apply, while the tempo comes straight from the
        // groove.
        return Json{{"tracks", std::move(tracks)}, {"swing", pattern.swing}, {"bpm", groove->bpm}};
    });
}

VELKDEV_COMMAND("groove", "--preset ID --labels L,L,... [--bars N]",
                "a built-in groove laid over drum tracks of those labels", runGroove);

}  // namespace
