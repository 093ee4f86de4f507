/*
 * Turns a pointer position into a drop zone, and a drop into calls on the host. dropZone passes
 * the reported frames and the host's track positions to zoneAt, which tests collections first,
 * then the melody, then the drum panel with its margins. handleDrop works from the zone it is
 * given and from the kind of file: MIDI can take over a drop, while other files are looked up as
 * library samples, handed to a collection or searched by similarity. The state it writes is the
 * capped list of handled drops; the hover is left to the caller.
 */
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"

#include <algorithm>
#include <utility>

#include "VelkCore/Features/Music/Drums/DrumDropTarget.hpp"
#include "VelkCore/Features/Music/MIDI/MidiFile.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/Audio/AudioFileSupport.hpp"
#include "VelkStudio/Coordination/Drops/DropsHost.hpp"

namespace velk {

namespace {

// The left and top edges belong to the frame, the right and bottom ones do not, so a point on the
// border of two adjoining frames lies in one of them only.
bool dropFrameHolds(const ScreenRect& frame, double x, double y) {
    return x >= frame.x && x < frame.x + frame.width && y >= frame.y && y < frame.y + frame.height;
}

// Where zones of the same kind overlap, the first in the map's iteration order wins.
template <class Zone>
std::optional<DropZone> firstDropZoneHolding(const DropZoneFrames& frames, double x, double y) {
    for (const auto& [zone, frame] : frames)
        if (std::holds_alternative<Zone>(zone.value) && dropFrameHolds(frame, x, y)) return zone;
    return std::nullopt;
}

std::optional<std::filesystem::path> firstMidiFile(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files)
        if (MidiFile::isMidiFile(file)) return file;
    return std::nullopt;
}

}  // namespace

std::optional<DropZone> DropsCoordinator::zoneAt(
    const DropZoneFrames& frames, double x, double y,
    const std::function<std::optional<std::int64_t>(std::string_view)>& position) {
    if (auto zone = firstDropZoneHolding<DropZone::Collection>(frames, x, y)) return zone;
    // Tracks are asked for before the melody as a whole; a row inside the panel's frame would
    // otherwise never be found.
    if (auto zone = firstDropZoneHolding<DropZone::MelodyTrack>(frames, x, y)) return zone;
    if (auto zone = firstDropZoneHolding<DropZone::Melody>(frames, x, y)) return zone;
    const auto drums = frames.find(DropZone{DropZone::Drums{}});
    if (drums == frames.end()) return std::nullopt;
    ScreenRect grown = drums->second;
    // Moving the top up by 28 and adding 28 + 90 to the height pushes both edges outward: a panel
    // from y 100 to 300 takes drops from 72 up to, but not including, 390. The width stays as it
    // is.
    grown.y -= drumsGrowUp;
    grown.height += drumsGrowUp + drumsGrowDown;
    if (!dropFrameHolds(grown, x, y)) return std::nullopt;
    struct Row {
        std::int64_t position;
        std::string id;
        ScreenRect frame;
    };
    std::vector<Row> rows;
    for (const auto& [zone, frame] : frames)
        if (const auto* track = std::get_if<DropZone::DrumTrack>(&zone.value))
            rows.push_back({position(track->id).value_or(0), track->id, frame});
    // The frames come in no order of their own: the id breaks ties so the
    // answer never depends on the map's.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    // Stable, so rows of equal position keep the id order made just above. A track without a
    // position counts as 0 and ties with the first row: b at 1, c without one and a at 0 end as a,
    // c, b.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.position < b.position; });
    std::vector<ClosedRange> ranges;
    // Ranges and rows share one index, which is what lets the replaced row be looked up in `rows`
    // below. From here only y decides; x mattered for the panel test alone.
    for (const Row& row : rows) ranges.push_back(ClosedRange{row.frame.y, row.frame.y + row.frame.height});
    const DrumDropTarget target = DrumDropTarget::resolve(y, ranges, drumRowEdge);
    if (const auto* replace = std::get_if<DrumDropTarget::Replace>(&target.target))
        return DropZone{DropZone::DrumTrack{rows.at(static_cast<std::size_t>(replace->row)).id}};
    return DropZone{DropZone::DrumInsert{static_cast<int>(std::get<DrumDropTarget::Insert>(target.target).position)}};
}

std::optional<DropZone> DropsCoordinator::dropZone(double x, double y) const {
    return zoneAt(dropZones(), x, y, [this](std::string_view id) { return host_.drumTrackPosition(id); });
}

std::vector<std::int64_t> DropsCoordinator::libraryIDs(const std::vector<std::filesystem::path>& files) {
    std::vector<std::int64_t> ids;
    for (const SampleRecord& record : host_.librarySamples(files)) ids.push_back(record.id);
    return ids;
}

void DropsCoordinator::dropOnDrums(const std::vector<std::filesystem::path>& files, std::optional<std::int64_t> at) {
    host_.addToDrums(libraryIDs(files), at);
}

void DropsCoordinator::handleDrop(const std::vector<std::string>& dropped, const std::optional<DropZone>& zone) {
    // A collection shows what joined it; every other drop is listed.
    if (!zone || !std::holds_alternative<DropZone::Collection>(zone->value)) {
        handledDrops_.push_back({dropped, zone});
        // The new entry goes in first, so the 65th pushes out the oldest.
        if (handledDrops_.size() > 64) handledDrops_.erase(handledDrops_.begin());
    }
    const std::vector<std::filesystem::path> files(dropped.begin(), dropped.end());
    const auto midi = firstMidiFile(files);
    if (!zone) {
        // Over no zone a single file is acted on: the first MIDI file, or else the first supported
        // audio file.
        if (midi) return host_.importMidi(*midi, false);
        for (const auto& file : files)
            if (AudioFileSupport::isSupported(file)) return host_.findSimilar(file);
        return;
    }
    const bool onDrums = std::holds_alternative<DropZone::DrumTrack>(zone->value) ||
                         std::holds_alternative<DropZone::DrumInsert>(zone->value) ||
                         std::holds_alternative<DropZone::Drums>(zone->value);
    // Tested ahead of the drum branches, so one MIDI file among the dropped files wins over the
    // samples, and the row or insert position goes unused.
    if (onDrums && midi) return host_.importMidi(*midi, true);
    if (const auto* track = std::get_if<DropZone::DrumTrack>(&zone->value)) {
        const auto samples = host_.librarySamples(files);
        if (samples.empty()) return;
        // A track takes the first sample and ignores the rest. It is swapped in before it is
        // selected and played.
        host_.replaceDrumSample(track->id, samples.front().id);
        host_.selectAndPlay(samples.front().id);
    } else if (const auto* melodyTrack = std::get_if<DropZone::MelodyTrack>(&zone->value)) {
        if (midi) return host_.importMidi(*midi, false);
        const auto samples = host_.librarySamples(files);
        if (samples.empty()) return;
        host_.setMelodySample(melodyTrack->id, samples.front().id);
        host_.selectAndPlay(samples.front().id);
    } else if (const auto* collection = std::get_if<DropZone::Collection>(&zone->value)) {
        // MIDI gets no special treatment here; all the paths are passed on as they came.
        host_.dropOnCollection(collection->id, files);
    } else if (const auto* insert = std::get_if<DropZone::DrumInsert>(&zone->value)) {
        dropOnDrums(files, insert->position);
    } else if (std::holds_alternative<DropZone::Drums>(zone->value)) {
        dropOnDrums(files, std::nullopt);
    } else if (std::holds_alternative<DropZone::Melody>(zone->value)) {
        if (midi) return host_.importMidi(*midi, false);
        host_.addToMelody(libraryIDs(files));
    }
}

}  // namespace velk
