// The sample menu: one list of what can be done with a set of library
// samples, built fresh each time a menu opens, and the list's batched grabs.

#include <algorithm>
#include <unordered_set>

#include "VelkCore/Features/Library/Library/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryCues.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryJoins.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/InspectorValues.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionCoordinator.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/FileTags/FileTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {

namespace {

using Entries = std::vector<SampleMenuEntry>;
using IDs = std::vector<std::int64_t>;
// The ids every entry of one menu acts on, held once however many entries
// (a menu over a large selection has a hundred): each entry captures the
// pointer and names the list through a reference to what it keeps alive.
using SharedIDs = std::shared_ptr<const IDs>;

// The ids 3, 7 and 12 give "3,7,12"; an empty list gives an empty text.
std::string joined(const IDs& ids) {
    std::string text;
    for (std::size_t i = 0; i < ids.size(); ++i) text += (i ? "," : "") + std::to_string(ids[i]);
    return text;
}

// An action that runs on the model while it lives; chosen after it has gone,
// nothing happens.
SampleMenuEntry act(AppModel& model, std::string title, std::function<void(AppModel&)> run) {
    // The entry owns the action with all it captured, and holds the model weakly, so an open menu
    // does not keep the model alive.
    return SampleMenuEntry::action(std::move(title), [weak = model.weak_from_this(), run = std::move(run)] {
        if (const auto alive = weak.lock()) run(*alive);
    });
}

std::unordered_set<std::int64_t> unavailableSet(const AppModel& model) {
    return {model.libraryData().unavailableRootIDs().begin(), model.libraryData().unavailableRootIDs().end()};
}

bool keepsTagsInFile(const AppModel& model, std::int64_t id) {
    return model.cues().cueStorage(id) == CueStorage::inFile;
}

}  // namespace

// Which entries appear is decided mostly from the records found, while many of them act on the ids
// as given. With ids 4 and 9, where 9 has no record, the list of ids still counts two, so the
// entries for a single sample stay away, and the one record is too few for joining.
std::vector<SampleMenuEntry> AppModel::sampleMenu(const std::vector<std::int64_t>& ids) {
    const SampleTable& table = libraryData_->sampleByID();
    std::vector<const SampleRecord*> records;
    records.reserve(ids.size());
    for (const std::int64_t id : ids) {
        if (const SampleRecord* record = table[id]) records.push_back(record);
    }
    // Past this line there is at least one record, so the tests over all records below cannot be
    // true merely because the list is empty.
    if (records.empty()) return {};
    const auto all = [&](bool SampleRecord::*flag) {
        return std::all_of(records.begin(), records.end(), [flag](const SampleRecord* r) { return r->*flag; });
    };
    const auto any = [&](const auto& test) { return std::any_of(records.begin(), records.end(), test); };
    const SharedIDs shared = std::make_shared<const IDs>(ids);

    Entries menu;
    // One id and a list of records that is not empty mean the first record is that sample.
    if (ids.size() == 1) {
        const std::int64_t id = records.front()->id;
        if (snapshot() && services_->exampleSearcher)
            menu.push_back(act(*this, "Find Similar Sounds", [id](AppModel& m) { m.search().showSimilar(id); }));
        menu.push_back(act(*this, "Build a Kit From This…", [id](AppModel& m) { m.buildKit(id); }));
    }
    // The reference points into the shared list, not at the parameter, and the pointer captured
    // beside it keeps that list alive. The reference alone would dangle once the menu had been
    // built and this method had returned.
    menu.push_back(act(*this, "Add to Drum Machine", [shared, &ids = *shared](AppModel& m) { m.addToDrums(ids, std::nullopt); }));
    menu.push_back(act(*this, "Add to Melody", [shared, &ids = *shared](AppModel& m) { m.addToMelody(ids); }));
    for (const DeviceProfileName& profile : connectedProfiles()) {
        // The device's id is copied into the entry, since the profile of this loop is out of reach
        // when the entry is chosen.
        menu.push_back(act(*this, "Send to " + profile.shortName + "…", [shared, &ids = *shared, device = profile.id](AppModel& m) {
            DeviceExportRequest request;
            request.ids = ids;
            request.device = device;
            m.drops().openDeviceExport(request);
        }));
    }
    // The paths are taken while the menu is built, so the entry shows these files even if the
    // records change before it is chosen.
    std::vector<std::filesystem::path> files;
    files.reserve(records.size());
    for (const SampleRecord* record : records) files.push_back(record->url());
    menu.push_back(act(*this, "Show in File Manager", [files](AppModel& m) { m.revealInFileManager(files); }));
    menu.push_back(SampleMenuEntry::divider());

    // A mixed selection counts as not favorite: with two favorites among three samples the entry
    // reads "Add to Favorites".
    menu.push_back(act(*this, all(&SampleRecord::favorite) ? "Remove from Favorites" : "Add to Favorites",
                       [shared, &ids = *shared](AppModel& m) { m.sidebar().toggleFavorite(ids); }));
    menu.push_back(SampleMenuEntry::submenu("Add to Collection", collectionMenu(ids)));
    // The collection is captured now, so selecting another one while the menu is open does not
    // change where the samples are removed from.
    if (const auto collection = collections_->selectionValue()) {
        menu.push_back(act(*this, "Remove from This Collection",
                           [shared, &ids = *shared, id = *collection](AppModel& m) { m.removeFromCollection(ids, id); }));
    }
    menu.push_back(SampleMenuEntry::submenu("Set Category", categoryMenu(ids)));
    // One field recording in the selection is enough for this entry, and it is then given the
    // whole list.
    if (any([](const SampleRecord* r) { return r->isFieldRecording(); }))
        menu.push_back(act(*this, "Treat as Regular Sample", [shared, &ids = *shared](AppModel& m) { m.fileTags().treatAsRegularSamples(ids); }));

    // Noise entries act on the field recordings of positive length only.
    IDs noise;
    // Both flags can be true at once. Take three recordings with no stored trim, a reduction of
    // 0.4 and one of 1.0: the first two can still be reduced, the last two carry a reduction, so
    // the menu offers both entries.
    bool canReduce = false;
    bool carries = false;
    for (const SampleRecord* record : records) {
        if (!record->isFieldRecording() || !(record->duration > 0)) continue;
        noise.push_back(record->id);
        const auto stored = editorState_->trim(record->id);
        // A trim that does not survive clamping to the sample's length is treated like none, which
        // counts as not reduced.
        const auto clamped = stored ? stored->clamped(record->duration) : std::nullopt;
        if (!clamped || clamped->edit.noiseReduction < 1) canReduce = true;
        if (clamped && clamped->edit.noiseReduction > 0) carries = true;
    }
    // The entry gets its own copy of the filtered ids, and it acts on all of them, including a
    // recording that is fully reduced already.
    if (!noise.empty() && canReduce)
        menu.push_back(
            act(*this, "Reduce Noise", [noise](AppModel& m) { m.noiseReduction().reduceNoise(noise, 1.0); }));
    if (!noise.empty() && carries)
        menu.push_back(
            act(*this, "Remove Noise Reduction",
                [noise](AppModel& m) { m.noiseReduction().setNoiseReduction(noise, 0.0); }));

    menu.push_back(SampleMenuEntry::submenu("Set Mood", moodMenu(ids)));
    menu.push_back(act(*this, "Add Tag…", [shared, &ids = *shared](AppModel& m) { m.editorState().setTagPromptTargets(ids); }));
    menu.push_back(act(*this, "Use Keywords as Tags", [shared, &ids = *shared](AppModel& m) { m.fileTags().importFileKeywords(ids); }));
    // One sample that keeps its tags in the file is enough to show the entry; writeTags sorts out
    // the others when it is chosen.
    if (any([&](const SampleRecord* r) { return keepsTagsInFile(*this, r->id); }))
        menu.push_back(act(*this, "Write Tags into Files…", [shared, &ids = *shared](AppModel& m) { m.writeTags(ids); }));
    // The records are looked up again when the entry is chosen, because the library may have
    // changed since the menu was built. Ids without a record by then are skipped, and the others
    // are copied so the effects work on values.
    menu.push_back(act(*this, "Plug-in Effects…", [shared, &ids = *shared](AppModel& m) {
        m.effectsAudition().setShowEffects(true);
        std::vector<SampleRecord> samples;
        for (const std::int64_t id : ids) {
            if (const SampleRecord* record = m.libraryData().sampleByID()[id]) samples.push_back(*record);
        }
        m.effects().refresh(samples, m.editorState().trims(), std::nullopt);
    }));
    menu.push_back(act(*this, "Copy To…", [shared, &ids = *shared](AppModel& m) {
        // The same list is not set a second time, so opening the export again for these samples
        // leaves its ids untouched.
        if (m.exportIDs() != ids) m.setExportIDs(ids);
        m.setShowExport(true);
    }));
    // Joining takes at least two samples that were found, and it is not offered while another join
    // is running.
    if (records.size() >= 2 && !joins().flow().isRunning())
        menu.push_back(
            act(*this, "Join Samples…", [shared, &ids = *shared](AppModel& m) { m.joins().openJoin(ids); }));
    // Splitting has no such lower limit; only a split already under way hides it.
    if (!splits().state().isFlowRunning())
        menu.push_back(
            act(*this, "Split Recording…", [shared, &ids = *shared](AppModel& m) { m.splits().openSplit(ids); }));
    menu.push_back(SampleMenuEntry::divider());

    // The pool entries are copied into the menu, so the action does not depend on the pool's list
    // staying as it is.
    std::vector<PoolEntry> pool;
    for (const SampleRecord* record : records) {
        if (auto entry = poolEntry(record->id)) pool.push_back(std::move(*entry));
    }
    // Offered only when every record has a pool entry. With three records and two pool entries the
    // action would reach just a part of the selection, so it is left out together with its
    // divider.
    if (pool.size() == records.size()) {
        menu.push_back(act(*this, "Move to Trash", [pool](AppModel& m) {
            // Trashing waits on the drive: it runs after the menu has closed.
            m.queue_.post([weak = m.weak_from_this(), pool] {
                if (const auto alive = weak.lock()) alive->trashPoolEntries(pool);
            });
        }));
        menu.push_back(SampleMenuEntry::divider());
    }
    // Only a selection that is hidden throughout is offered back; a mixed one gets the entry that
    // hides.
    if (all(&SampleRecord::hidden)) {
        menu.push_back(act(*this, "Show in Library Again", [shared, &ids = *shared](AppModel& m) { m.actions().unhide(ids); }));
    } else {
        menu.push_back(act(*this, "Hide from Library", [shared, &ids = *shared](AppModel& m) { m.actions().hide(ids); }));
    }
    // The divider is added only along with the entry, so the menu does not end on a bare line.
    if (auto removal = removeFromLibraryEntry(ids)) {
        menu.push_back(SampleMenuEntry::divider());
        menu.push_back(std::move(*removal));
    }
    return menu;
}

// Without any collection the menu holds just "New Collection…", with no divider above it. Choosing
// that hands the samples over as the seed of the new collection.
std::vector<SampleMenuEntry> AppModel::collectionMenu(const std::vector<std::int64_t>& ids) {
    const SharedIDs shared = std::make_shared<const IDs>(ids);
    Entries menu;
    for (const auto& [id, title] : CollectionNode::menuEntries(collections_->tree())) {
        menu.push_back(act(*this, title, [shared, &ids = *shared, id](AppModel& m) { m.addToCollection(ids, id); }));
    }
    if (!menu.empty()) menu.push_back(SampleMenuEntry::divider());
    menu.push_back(
        act(*this, "New Collection…", [shared, &ids = *shared](AppModel& m) { m.collections().setNewCollectionSeed(ids); }));
    return menu;
}

// Lists the categories in display order, and below them the way back to the automatic one if a
// sample has left it.
std::vector<SampleMenuEntry> AppModel::categoryMenu(const std::vector<std::int64_t>& ids) {
    const SharedIDs shared = std::make_shared<const IDs>(ids);
    Entries menu;
    for (const std::string& key : SoundCategories::displayOrder()) {
        menu.push_back(act(*this, SoundCategories::displayName(key),
                           [shared, &ids = *shared, key](AppModel& m) { m.actions().setCategory(ids, std::optional<std::string>(key)); }));
        // The divider follows this one key wherever it stands in the order, so moving the key
        // moves the line too.
        if (key == SoundCategories::fieldRecording) menu.push_back(SampleMenuEntry::divider());
    }
    const SampleTable& table = libraryData_->sampleByID();
    // One category set by hand is enough; ids without a record do not count.
    const bool manual = std::any_of(ids.begin(), ids.end(), [&](std::int64_t id) {
        const SampleRecord* record = table[id];
        return record && record->categoryManual;
    });
    if (manual) {
        menu.push_back(SampleMenuEntry::divider());
        // No value here stands for the automatic category, whereas the entries above pass a key.
        menu.push_back(act(*this, "Use Automatic", [shared, &ids = *shared](AppModel& m) { m.actions().setCategory(ids, std::nullopt); }));
    }
    return menu;
}

// "Add" lists every mood, "Remove" only those that at least one sample has. If one sample is dark
// and another dark and warm, "Remove" holds those two. The set gathers a shared mood once, so it
// is not listed twice.
std::vector<SampleMenuEntry> AppModel::moodMenu(const std::vector<std::int64_t>& ids) {
    const SharedIDs shared = std::make_shared<const IDs>(ids);
    const SampleTable& table = libraryData_->sampleByID();
    std::set<std::string> shown;
    bool manual = false;
    for (const std::int64_t id : ids) {
        const SampleRecord* record = table[id];
        if (!record) continue;
        for (const std::string& mood : record->moods()) shown.insert(mood);
        if (record->moodsManual()) manual = true;
    }
    Entries add;
    Entries remove;
    for (const std::string& name : SoundMoods::names()) {
        const std::string display = SoundMoods::displayName(name);
        // Captures by reference, which holds because it is called within the same pass of the
        // loop. The entry it makes outlives the loop and so takes the name and the switch by
        // value.
        const auto switching = [&](bool on) {
            return act(*this, display, [shared, &ids = *shared, name, on](AppModel& m) {
                // What is passed on is a step, not a finished list: it turns the moods it is given
                // into the same moods with one switched, in sorted order. The other moods in that
                // list come from the caller.
                m.actions().changeMoods(ids, moodStepName(name, on), [name, on](const std::vector<std::string>& moods) {
                    return std::optional(SoundMoods::sorted(switchedMoods(moods, name, on)));
                });
            });
        };
        add.push_back(switching(true));
        if (shown.contains(name)) remove.push_back(switching(false));
    }
    Entries menu;
    menu.push_back(SampleMenuEntry::submenu("Add", std::move(add)));
    if (!remove.empty()) menu.push_back(SampleMenuEntry::submenu("Remove", std::move(remove)));
    // Returns a list that is present but empty, so the samples end up with no moods. "Use
    // Automatic" below returns no list at all; swapping the two would change what the entries
    // mean.
    menu.push_back(act(*this, "Clear", [shared, &ids = *shared](AppModel& m) {
        m.actions().changeMoods(ids, "Clear Moods",
                      [](const std::vector<std::string>&) { return std::optional(std::vector<std::string>{}); });
    }));
    if (manual) {
        menu.push_back(SampleMenuEntry::divider());
        // The missing value is what tells this step from "Clear" above.
        menu.push_back(act(*this, "Use Automatic", [shared, &ids = *shared](AppModel& m) {
            m.actions().changeMoods(ids, std::string(automaticMoodsStep),
                          [](const std::vector<std::string>&) { return std::optional<std::vector<std::string>>(); });
        }));
    }
    return menu;
}

// All or nothing: one id that has no record, sits among the USB samples or does not count as not
// found withholds the entry for the whole selection.
std::optional<SampleMenuEntry> AppModel::removeFromLibraryEntry(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return std::nullopt;
    const SampleTable& table = libraryData_->sampleByID();
    // Built once before the loop, since a large selection would otherwise copy the ids again for
    // every sample.
    const auto unavailable = unavailableSet(*this);
    for (const std::int64_t id : ids) {
        const SampleRecord* record = table[id];
        if (!record || cache_->usbSampleIDs.contains(id) || !SampleAvailability::isNotFound(*record, unavailable))
            return std::nullopt;
    }
    // The ids are captured by value, so the entry stays valid after the caller's list is gone.
    return act(*this, "Remove from Library…", [ids](AppModel& m) { m.requestRemoval(ids); });
}

// The storage is checked again here, because the menu shows its entry as soon as one sample
// qualifies. The targets keep the order of the selection.
void AppModel::writeTags(const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> targets;
    for (const std::int64_t id : ids) {
        const SampleRecord* record = libraryData_->sampleByID()[id];
        if (record && keepsTagsInFile(*this, id)) targets.push_back(id);
    }
    // Nothing to write: no prompt over none.
    if (targets.empty()) return;
    editorState_->setTagWriteTargets(std::move(targets));
}

void AppModel::revealInFileManager(const std::vector<std::filesystem::path>& files) {
    if (!files.empty()) platform_->showInFileViewer(files);
}

void AppModel::buildKit(std::int64_t id) { notePlaceholder("buildKit " + std::to_string(id)); }

void AppModel::addToDrums(const std::vector<std::int64_t>& ids, std::optional<int> at) {
    notePlaceholder("addToDrums " + joined(ids) + (at ? " at " + std::to_string(*at) : std::string()));
}

void AppModel::addToMelody(const std::vector<std::int64_t>& ids) { notePlaceholder("addToMelody " + joined(ids)); }

void AppModel::addToCollection(const std::vector<std::int64_t>& ids, std::int64_t collectionID) {
    notePlaceholder("addToCollection " + joined(ids) + " " + std::to_string(collectionID));
}

void AppModel::removeFromCollection(const std::vector<std::int64_t>& ids, std::int64_t collectionID) {
    notePlaceholder("removeFromCollection " + joined(ids) + " " + std::to_string(collectionID));
}

// Goes through the list and returns a copy of the first match, so callers can keep it in a menu
// while the pool changes. No match gives no value, which sampleMenu relies on to count the gaps.
std::optional<AppModel::PoolEntry> AppModel::poolEntry(std::int64_t sampleID) const {
    for (const PoolEntry& entry : poolEntries_)
        if (entry.sampleID == sampleID) return entry;
    return std::nullopt;
}

void AppModel::trashPoolEntries(const std::vector<PoolEntry>& entries) {
    IDs ids;
    for (const PoolEntry& entry : entries) ids.push_back(entry.sampleID);
    notePlaceholder("trashPoolEntries " + joined(ids));
}

std::vector<SampleMenuEntry> AppModel::poolFolderMenu(const std::string& drive, const std::vector<std::string>& path,
                                                      const std::optional<std::string>& set) {
    std::string folder;
    for (const auto& name : path) folder += name + "/";
    // The devices coordination words this menu; until then it holds nothing.
    notePlaceholder("poolFolderMenu " + drive + " " + folder + (set ? " " + *set : std::string()));
    return {};
}

}  // namespace velk
