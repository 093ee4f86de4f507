#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class DrumSwapsHost;
struct KitSlot;
struct SampleRecord;

// A kit suggested around one library sample: built, each slot's choice
// stepped, switched to sounds of any category and back, a pick ruled out,
// and loaded into the drum machine as a new pattern in one step.
class DrumKitsCoordinator {
public:
    static constexpr std::string_view needsMapMessage =
        "The kit builder needs the library to be indexed and the map built.";
    // Candidates per slot, for category and any-sound lists alike.
    static constexpr std::int64_t perSlot = 12;

    explicit DrumKitsCoordinator(DrumSwapsHost& host) : host_(host) {}
    DrumKitsCoordinator(const DrumKitsCoordinator&) = delete;
    DrumKitsCoordinator& operator=(const DrumKitsCoordinator&) = delete;

    // The kit sheet.
    VELK_OBSERVED_LIST()
    VELK_OBSERVED_FIELD(bool, showKit, setShowKit)

    // Builds the kit and shows its sheet, or says the map is missing.
    void buildKit(std::int64_t around);
    // The slot's candidates as they are now: ruled-out sounds left out.
    std::vector<std::int64_t> kitCandidates(const KitSlot& slot);
    // The record of the slot's chosen candidate; none without one.
    const SampleRecord* kitPick(const KitSlot& slot);
    std::vector<SampleRecord> kitSamples();
    void cycleKit(const KitSlot& slot, std::int64_t offset);
    void chooseAnySound(const KitSlot& slot);
    void useCategory(const KitSlot& slot);
    void ruleOutKitPick(const KitSlot& slot);
    void loadKitIntoDrums();

private:
    std::vector<std::int64_t> kitAnySoundPool(const KitSlot& slot);
    std::int64_t choiceOf(const KitSlot& slot) const;
    void playPick(const KitSlot& slot);

    DrumSwapsHost& host_;
};

VELK_AREA(DrumKitsCoordinator);

}  // namespace velk
