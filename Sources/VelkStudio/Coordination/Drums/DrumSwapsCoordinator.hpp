#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/List/Table/SampleRecordsView.hpp"
#include "VelkCore/Features/Music/Drums/DrumSwap.hpp"
#include "VelkCore/Features/Music/Sequencing/LoadedSounds.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class DrumSwapsHost;
class LibraryRecords;
struct DrumPattern;
struct DrumTrack;

// Which sound a drum track plays while its rhythm stays: similar sounds, a
// shuffle of the unlocked tracks, the previous sound, the kit's
// alternatives, a chosen sample and the lock; the line naming a track's
// sound; and the sounds loaded in the sequencer as a collection.
class DrumSwapsCoordinator {
public:
    static constexpr std::string_view everyTrackLocked = "Every track is locked.";
    static constexpr std::string_view nothingFits = "No other sounds in the library fit these tracks.";

    // The generator is seeded from the system; tests and the driver fix it.
    explicit DrumSwapsCoordinator(DrumSwapsHost& host);
    DrumSwapsCoordinator(const DrumSwapsCoordinator&) = delete;
    DrumSwapsCoordinator& operator=(const DrumSwapsCoordinator&) = delete;

    void seed(std::uint64_t value) { generator_.seed(value); }
    // The library's own records as the rankings read them, in place. Taken
    // afresh for each ranking: it is valid only while the table is unchanged.
    static SampleRecordsView libraryView(const LibraryRecords& records);

    // True when a sound was swapped; with audition the new sound is selected,
    // and played only while the sequencer is stopped.
    bool swapDrumSound(std::string_view track, bool audition);
    bool canShuffleDrums() const;
    // The spread of later swaps, kept under "drum.variation".
    void setDrumVariation(DrumVariation variation);
    void shuffleDrumKit();
    void undoDrumSwap(std::string_view track);
    // Steps through the track's alternatives by offset, wrapping both ways.
    void cycleDrumSample(std::string_view track, std::int64_t offset);
    void replaceDrumSample(std::string_view track, std::int64_t sampleID);
    void toggleDrumLock(std::string_view track);
    std::string drumSampleName(const DrumTrack& track) const;

    std::vector<std::int64_t> loadedSoundIDs(LoadedSounds::Scope scope) const;
    // Starts the new-collection prompt seeded with the loaded sounds.
    void newCollectionWithLoadedSounds(LoadedSounds::Scope scope, std::optional<std::int64_t> parent);

private:
    std::optional<std::int64_t> nextDrumSound(std::string_view track);
    template <class Change>
    void editPattern(const std::string& name, Change&& change);
    void audition(std::int64_t sampleID);

    DrumSwapsHost& host_;
    std::mt19937_64 generator_;
};

VELK_AREA(DrumSwapsCoordinator);

}  // namespace velk
