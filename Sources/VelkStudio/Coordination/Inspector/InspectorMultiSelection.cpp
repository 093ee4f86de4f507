// The inspector of several samples: what it shows, its records read once per
// selection, and the ids its controls act on.

#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySnapshotReads.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Composition/Inspector/InspectorValues.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Composition/Library/MultiSelectionValues.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorHost.hpp"

namespace velk {

// What the view reads of the selected records, so that a refresh for a
// change elsewhere (edits, drives, places) leaves 100,000 records alone: the
// grid's shared values, and per record only what that refresh combines,
// packed densely rather than read from records hundreds of bytes apart.
struct SelectionReading {
    struct Entry {
        std::int64_t id;
        double duration;
        bool cueFormat;  // a format that can hold cues in the file
    };

    explicit SelectionReading(const SampleRowList& samples) : gathered(samples) {
        entries.reserve(static_cast<std::size_t>(samples.size()));
        for (const SampleRecord& sample : samples)
            entries.push_back({sample.id, sample.duration, CueStorages::canStoreCues(sample.ext)});
    }

    MultiSelection::Gathered gathered;
    std::vector<Entry> entries;
};

namespace {

// The places of the recordings: the in-memory ones, and for the rest the
// store's, read once however many are missing.
std::vector<std::optional<GeoPoint>> placesOf(const std::vector<std::int64_t>& ids,
                                              const std::unordered_map<std::int64_t, GeoPoint>& known,
                                              LibraryStore* store) {
    std::vector<std::optional<GeoPoint>> places;
    places.reserve(ids.size());
    std::optional<std::unordered_map<std::int64_t, GeoPoint>> stored;
    for (const std::int64_t id : ids) {
        if (const auto found = known.find(id); found != known.end()) {
            places.emplace_back(found->second);
            continue;
        }
        if (!store) {
            places.emplace_back(std::nullopt);
            continue;
        }
        if (!stored) stored = store->snapshotReads().locations();
        const auto found = stored->find(id);
        places.push_back(found == stored->end() ? std::nullopt : std::optional(found->second));
    }
    return places;
}

std::vector<std::int64_t> idsOf(const MultiSelection::Records& records) {
    std::vector<std::int64_t> ids;
    ids.reserve(records.size());
    for (const SampleRecord* record : records) ids.push_back(record->id);
    return ids;
}

// The reading of `samples`: kept in `cache` while they are the selection's
// own detail, read afresh for any other list.
std::shared_ptr<const SelectionReading> readingOf(const SampleRowList& samples,
                                                  SelectionState& selection, LibraryCache& cache) {
    const SelectionState::Detail* own = selection.builtDetail();
    if (!own || &own->records != &samples) return std::make_shared<const SelectionReading>(samples);
    const std::int64_t revision = selection.revision();
    if (!cache.selectionReading || cache.selectionReadingRevision != revision) {
        cache.selectionReading = std::make_shared<const SelectionReading>(samples);
        cache.selectionReadingRevision = revision;
    }
    return cache.selectionReading;
}

}  // namespace

MultiSelectionShown InspectorCoordinator::multiSelectionShown(const SampleRowList& samples,
                                                  const SelectionSummary& summary) {
    using namespace MultiSelection;
    MultiSelectionShown shown;
    shown.count = summary.count;
    shown.countLine = countLine(summary.count);
    shown.lengthLine = lengthLine(summary.totalDuration);
    shown.favorite = favoriteButton(summary.allFavorite);
    shown.hasManualCategory = summary.hasManualCategory;
    shown.hasManualMoods = summary.hasManualMoods;

    const auto reading = readingOf(samples, host_.selectionState(), host_.cache());
    const Gathered& gathered = reading->gathered;
    const auto& trims = host_.editorState().trims();
    const IDSet& onStick = host_.cache().usbSampleIDs;
    const auto count = static_cast<std::size_t>(samples.size());
    shown.edits.ids.reserve(count);
    shown.onThisMac.reserve(count);
    shown.writable.reserve(count);
    for (const SelectionReading::Entry& entry : reading->entries) {
        shown.edits.addSample(entry.id, entry.duration, trims);
        const bool stick = onStick.contains(entry.id);
        if (!stick) shown.onThisMac.push_back(entry.id);
        // As isWritable: drives keep their files as they are.
        if (entry.cueFormat && !stick) shown.writable.push_back(entry.id);
    }

    const Records& loopRecords = gathered.loops;
    shown.loopIDs = idsOf(loopRecords);
    shown.tempoText = tempoText(loopRecords);
    shown.tempoKey = tempoKey(loopRecords);
    shown.hasManualTempo = hasManualTempo(loopRecords);
    shown.loopNote = loopNote(static_cast<std::int64_t>(loopRecords.size()), static_cast<std::int64_t>(samples.size()));

    shown.grid.push_back({"Type", gridText(sharedType(gathered))});
    shown.grid.push_back({"Category", categoryTitle(gathered)});
    shown.grid.push_back({"Mood", moodSummary(gathered)});
    // The field shows its prompt while it is empty.
    if (!loopRecords.empty()) shown.grid.push_back({"Tempo", shown.tempoText.empty() ? "Mixed" : shown.tempoText});
    shown.grid.push_back({"Key", gridText(sharedKey(gathered))});
    shown.grid.push_back({"Format", gridText(sharedFormat(gathered))});

    shown.recordingIDs = idsOf(gathered.recordings);
    if (!shown.recordingIDs.empty()) {
        shown.place = commonPlace(placesOf(shown.recordingIDs, host_.locations(), host_.store()));
        shown.fieldRecordingNote = fieldRecordingNote(static_cast<std::int64_t>(shown.recordingIDs.size()),
                                                      static_cast<std::int64_t>(samples.size()));
    }

    shown.tags = summary.tagCounts;
    shown.chips.reserve(shown.tags.size());
    for (const auto& tag : shown.tags) shown.chips.push_back(chip(tag, summary.count));
    return shown;
}

const SelectionState::Detail* InspectorCoordinator::multiSelectionDetailShown() {
    SelectionState& selection = host_.selectionState();
    if (host_.library().viewMode() != ViewMode::library || selection.selectedIDs().size() <= 1) return nullptr;
    return &selection.detail(host_.sampleByID());
}

std::vector<std::int64_t> InspectorCoordinator::multiSelectionTargets() {
    const SelectionState::Detail* detail = multiSelectionDetailShown();
    return detail ? detail->selectedIDs() : std::vector<std::int64_t>{};
}

void InspectorCoordinator::commitLoopTempo(const std::string& text, const std::vector<std::int64_t>& loopIDs) {
    if (const auto bpm = parsedTempo(text)) host_.setBPM(loopIDs, *bpm);
}

}  // namespace velk
