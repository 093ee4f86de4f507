// The application model as the drops' host.

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/Drops/DropsHost.hpp"
#include "VelkStudio/Coordination/Drums/DrumSwapsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/MidiImportCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"

namespace velk {

// Answers each request by looking up the responsible area at the moment of the call and forwarding
// to it. Nothing is cached between calls, which is why the link can be made before those areas
// are. The one answer it works out itself is a track's position, read from the drum pattern.
class DropsLink final : public ModelLink<DropsHost> {
public:
    using ModelLink::ModelLink;

    void dropOnCollection(std::int64_t collectionID, const std::vector<std::filesystem::path>& files) override {
        area<CollectionsCoordinator>(model_).dropOnCollection(collectionID, files);
    }
    std::vector<SampleRecord> librarySamples(const std::vector<std::filesystem::path>& files) override {
        return area<CollectionsCoordinator>(model_).librarySamples(files);
    }
    std::optional<std::int64_t> drumTrackPosition(std::string_view id) const override {
        const auto& tracks = model_.drums().pattern().tracks;
        // The position is the zero-based row in the pattern's track list, so the third track gives
        // 2. The first match wins. An unknown id gives none rather than 0, which would be taken
        // for the top row.
        for (std::size_t row = 0; row < tracks.size(); ++row)
            if (tracks[row].id == id) return static_cast<std::int64_t>(row);
        return std::nullopt;
    }
    void importMidi(const std::filesystem::path& file, bool forDrums) override {
        area<MidiImportCoordinator>(model_).importMidi(file, false, forDrums);
    }
    void findSimilar(const std::filesystem::path& file) override {
        area<SearchCoordinator>(model_).findSimilar(file, std::nullopt, false);
    }
    void replaceDrumSample(std::string_view track, std::int64_t sampleID) override {
        area<DrumSwapsCoordinator>(model_).replaceDrumSample(track, sampleID);
    }
    void addToDrums(const std::vector<std::int64_t>& ids, std::optional<std::int64_t> at) override {
        area<DrumsCoordinator>(model_).addToDrums(ids, at);
    }
    void setMelodySample(std::string_view track, std::int64_t sampleID) override {
        area<MelodyCoordinator>(model_).setMelodySample(track, sampleID);
    }
    void addToMelody(const std::vector<std::int64_t>& ids) override {
        area<MelodyCoordinator>(model_).addToMelody(ids);
    }
    // Both callers in the drops coordinator reach this after the sample has been put in its track,
    // so the selection follows the edit.
    void selectAndPlay(std::int64_t id) override { area<FocusCoordinator>(model_).select(id, true, false, false); }
};

// Early, as it was made before the other areas; it reaches them only when
// something is dropped.
VELK_MADE_AREA(DropsCoordinator, 0, [](AppModel& model, AppModelOptions&) {
    // The coordinator keeps only a reference to its host, so the link must live at least as long
    // as the coordinator does. Ownership of the link is handed over here together with the request
    // to make the coordinator.
    return MadeAreas::hold<DropsCoordinator>(std::make_unique<DropsLink>(model));
})

}  // namespace velk
