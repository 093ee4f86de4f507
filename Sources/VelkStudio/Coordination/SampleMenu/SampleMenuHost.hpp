#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class CardEditsCoordinator;
class CollectionsCoordinator;
class CollectionsState;
class CueCoordinator;
class DevicesState;
class DeviceSendsCoordinator;
class EditorState;
class EffectsAuditionCoordinator;
class EffectsControls;
class FileTagsCoordinator;
class FoldersCoordinator;
class JoinCoordinator;
class LibraryActionsCoordinator;
class NoiseReductionCoordinator;
class PoolOutlineCoordinator;
class SearchCoordinator;
class SidebarCoordinator;
class SplitCoordinator;

// What the sample menu needs of the rest of the application model: the
// areas its entries hand over to, and a few facts about the samples.
class SampleMenuHost : public ModelHost {
public:
    // The samples onto drum tracks (appended, or from a row on), one step.
    virtual void addToDrums(const std::vector<std::int64_t>& ids, std::optional<int> at) = 0;
    virtual void addToMelody(const std::vector<std::int64_t>& ids) = 0;
    // A kit around the sample, in its sheet.
    virtual void buildKit(std::int64_t id) = 0;
    // Notes a call in the log of calls between areas ("addToDrums 3,7").
    virtual void notePlaceholder(std::string call) = 0;

    // An analysis snapshot and the example searcher are there.
    virtual bool canFindSimilar() const = 0;
    // The added folders that cannot be reached now.
    virtual const std::set<std::int64_t>& unavailableRootIDs() const = 0;
    virtual bool isDriveSample(std::int64_t id) const = 0;
    // The samples the Copy To… sheet is for, and the sheet itself.
    virtual void showExportSheet(const std::vector<std::int64_t>& ids) = 0;

    virtual CollectionsState& collections() = 0;
    // The connected drives, whose profiles the menu offers to send to.
    virtual DevicesState& devices() = 0;
    virtual CollectionsCoordinator& collectionActions() = 0;
    virtual EditorState& editorState() = 0;
    virtual EffectsControls& effects() = 0;
    virtual SearchCoordinator& search() = 0;
    // Opens the send sheet.
    virtual DeviceSendsCoordinator& deviceSends() = 0;
    // Where a sample lies in a card's Pool, and trashing it there.
    virtual PoolOutlineCoordinator& poolOutline() = 0;
    virtual CardEditsCoordinator& cardEdits() = 0;
    virtual SidebarCoordinator& sidebar() = 0;
    virtual FileTagsCoordinator& fileTags() = 0;
    virtual NoiseReductionCoordinator& noiseReduction() = 0;
    virtual EffectsAuditionCoordinator& effectsAudition() = 0;
    virtual JoinCoordinator& joins() = 0;
    virtual SplitCoordinator& splits() = 0;
    virtual LibraryActionsCoordinator& actions() = 0;
    virtual CueCoordinator& cues() = 0;
    virtual FoldersCoordinator& folders() = 0;
};

}  // namespace velk
