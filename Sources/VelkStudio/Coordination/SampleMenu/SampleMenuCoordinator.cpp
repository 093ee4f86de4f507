// The sample menu: one list of what can be done with a set of library
// samples, built fresh each time a menu opens.

#include "VelkStudio/Coordination/Collections/CollectionMenus.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuCoordinator.hpp"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/Inspector/InspectorValues.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Composition/Devices/DeviceSendRequest.hpp"
#include "VelkStudio/Coordination/Devices/CardEditsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"
#include "VelkStudio/Coordination/FileTags/FileTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionCoordinator.hpp"
#include "VelkStudio/Coordination/PoolOutline/PoolOutlineCoordinator.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuHost.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"

namespace velk {

namespace {

using Entries = std::vector<SampleMenuEntry>;
using IDs = std::vector<std::int64_t>;
// The ids every entry of one menu acts on, held once however many entries
// (a menu over a large selection has a hundred): each entry captures the
// pointer and names the list through a reference to what it keeps alive.
using SharedIDs = std::shared_ptr<const IDs>;

}  // namespace

// Builds the sample menu and its submenus from the state at the moment of asking, and hands each
// chosen entry on to the area that does the work. A builder looks the ids up in the sample table,
// uses the records to decide which entries appear and how they are titled, and puts the ids or
// values an action needs into its closure. Clickable entries come from `act`, which stores a
// handle on the model's lifetime beside the callback. The lock comes before `this` is touched and
// is held through the call, so a late click never reaches a coordinator that has gone.
SampleMenuEntry SampleMenuCoordinator::act(std::string title, std::function<void(SampleMenuCoordinator&)> run) {
    return SampleMenuEntry::action(std::move(title), [this, life = host_.lifetime(), run = std::move(run)] {
        if (const auto alive = life.lock()) run(*this);
    });
}

// Asked twice for one action: once to decide whether the write-tags entry is offered, and again
// per sample in `writeTags` when it is chosen.
bool SampleMenuCoordinator::keepsTagsInFile(std::int64_t id) {
    return host_.cues().cueStorage(id) == CueStorage::inFile;
}

// Works with two lists: `records`, the ids that resolved, answers the conditions and titles, while
// most actions get `ids` as given, unresolved ones included.
std::vector<SampleMenuEntry> SampleMenuCoordinator::entries(const std::vector<std::int64_t>& ids) {
    const SampleTable& table = host_.samples();
    std::vector<const SampleRecord*> records;
    records.reserve(ids.size());
    for (const std::int64_t id : ids) {
        if (const SampleRecord* record = table[id]) records.push_back(record);
    }
    // Has to come before the tests below: `all_of` is true over an empty range, so without it an
    // empty selection would be offered "Remove from Favorites" and "Show in Library Again".
    if (records.empty()) return {};
    const auto all = [&](bool SampleRecord::*flag) {
        return std::all_of(records.begin(), records.end(), [flag](const SampleRecord* r) { return r->*flag; });
    };
    const auto any = [&](const auto& test) { return std::any_of(records.begin(), records.end(), test); };
    // The list is copied once here, so the menu may outlive the caller's vector. In the closures
    // below, `ids` refers into this shared copy. Copying a closure copies the pointer too, which
    // keeps the reference valid; a closure that dropped `shared` from its captures would be left
    // with a dangling `ids`.
    const SharedIDs shared = std::make_shared<const IDs>(ids);

    Entries menu;
    // Tests the ids given, not the records found. With ids 5 and 9 where 9 is unknown, one record
    // is left but two ids were asked for, so the single-sample entries stay out. With one id, the
    // check above guarantees that `front()` is that sample.
    if (ids.size() == 1) {
        const std::int64_t id = records.front()->id;
        if (host_.canFindSimilar())
            menu.push_back(act("Find Similar Sounds", [id](SampleMenuCoordinator& m) { m.host_.search().showSimilar(id); }));
        menu.push_back(act("Build a Kit From This…", [id](SampleMenuCoordinator& m) { m.buildKit(id); }));
    }
    menu.push_back(act("Add to Drum Machine", [shared, &ids = *shared](SampleMenuCoordinator& m) { m.addToDrums(ids, std::nullopt); }));
    menu.push_back(act("Add to Melody", [shared, &ids = *shared](SampleMenuCoordinator& m) { m.addToMelody(ids); }));
    // One entry per connected profile, none without a drive. The closure copies the profile's id,
    // since `profile` is only a loop reference, and builds the request when clicked.
    for (const DeviceProfile& profile : host_.devices().connectedProfiles()) {
        menu.push_back(act("Send to " + profile.shortName + "…", [shared, &ids = *shared, device = profile.id](SampleMenuCoordinator& m) {
            DeviceSendRequest request;
            request.ids = ids;
            request.device = device;
            m.host_.deviceSends().openDeviceSend(request);
        }));
    }
    // Paths are read from the records now and copied into the entry, so it reveals the files where
    // they lay when the menu was built.
    std::vector<std::filesystem::path> files;
    files.reserve(records.size());
    for (const SampleRecord* record : records) files.push_back(record->url());
    menu.push_back(act("Show in File Manager", [files](SampleMenuCoordinator& m) { m.revealInFileManager(files); }));
    menu.push_back(SampleMenuEntry::divider());

    // Only when every sample is a favorite does the title say remove; a mix of favorites and
    // others reads as add. The direction isn't passed on, so `toggleFavorite` has to decide a
    // mixed selection the same way for the title to hold.
    menu.push_back(act(all(&SampleRecord::favorite) ? "Remove from Favorites" : "Add to Favorites",
                       [shared, &ids = *shared](SampleMenuCoordinator& m) { m.host_.sidebar().toggleFavorite(ids); }));
    menu.push_back(SampleMenuEntry::submenu("Add to Collection", collectionMenu(ids)));
    // The collection's id is copied into the entry, so selecting another collection later doesn't
    // change which one loses the samples.
    if (const auto collection = host_.collections().selectionValue()) {
        menu.push_back(act("Remove from This Collection",
                           [shared, &ids = *shared, id = *collection](SampleMenuCoordinator& m) { m.removeFromCollection(ids, id); }));
    }
    menu.push_back(SampleMenuEntry::submenu("Set Category", categoryMenu(ids)));
    if (any([](const SampleRecord* r) { return r->isFieldRecording(); }))
        menu.push_back(act("Treat as Regular Sample", [shared, &ids = *shared](SampleMenuCoordinator& m) { m.host_.fileTags().treatAsRegularSamples(ids); }));

    // Noise entries act on the field recordings of positive length only.
    IDs noise;
    // The two flags are independent, so both noise entries can show. A recording at 0.4 sets both,
    // one at 1.0 sets only `carries`, and one with no stored trim sets only `canReduce`.
    bool canReduce = false;
    bool carries = false;
    for (const SampleRecord* record : records) {
        // The negated comparison skips a zero or negative length, and would skip a NaN one too,
        // which `duration <= 0` would let through.
        if (!record->isFieldRecording() || !(record->duration > 0)) continue;
        noise.push_back(record->id);
        const auto stored = host_.editorState().trim(record->id);
        // Empty when nothing is stored or when clamping to the recording's length yields nothing.
        // Both cases count as no reduction yet: reducible, with nothing to remove.
        const auto clamped = stored ? stored->clamped(record->duration) : std::nullopt;
        if (!clamped || clamped->edit.noiseReduction < 1) canReduce = true;
        if (clamped && clamped->edit.noiseReduction > 0) carries = true;
    }
    if (!noise.empty() && canReduce) {
        // When reduction can't be offered, the entry stays visible but disabled and carries the
        // reason, rather than vanishing from the menu.
        if (const auto why = host_.noiseReduction().notOffered())
            menu.push_back(SampleMenuEntry::disabled("Reduce Noise", *why));
        else
            menu.push_back(act("Reduce Noise",
                               [noise](SampleMenuCoordinator& m) { m.host_.noiseReduction().reduceNoise(noise, 1.0); }));
    }
    // Doesn't ask `notOffered`, so reduction already set can be taken off even where adding it is
    // disabled.
    if (!noise.empty() && carries)
        menu.push_back(
            act("Remove Noise Reduction",
                [noise](SampleMenuCoordinator& m) { m.host_.noiseReduction().setNoiseReduction(noise, 0.0); }));

    menu.push_back(SampleMenuEntry::submenu("Set Mood", moodMenu(ids)));
    menu.push_back(act("Add Tag…", [shared, &ids = *shared](SampleMenuCoordinator& m) { m.host_.editorState().setTagPromptTargets(ids); }));
    menu.push_back(act("Use Keywords as Tags", [shared, &ids = *shared](SampleMenuCoordinator& m) { m.host_.fileTags().importFileKeywords(ids); }));
    // One suitable sample is enough to show the entry; `writeTags` drops the others when it is
    // chosen.
    if (any([&](const SampleRecord* r) { return keepsTagsInFile(r->id); }))
        menu.push_back(act("Write Tags into Files…", [shared, &ids = *shared](SampleMenuCoordinator& m) { m.writeTags(ids); }));
    // The samples are looked up again on the click and copied, so the effects get the records as
    // they are then. Ids that no longer resolve are left out.
    menu.push_back(act("Plug-in Effects…", [shared, &ids = *shared](SampleMenuCoordinator& m) {
        m.host_.effectsAudition().setShowEffects(true);
        std::vector<SampleRecord> samples;
        for (const std::int64_t id : ids) {
            if (const SampleRecord* record = m.host_.samples()[id]) samples.push_back(*record);
        }
        m.host_.effects().refresh(samples, m.host_.editorState().trims(), std::nullopt);
    }));
    menu.push_back(act("Copy To…", [shared, &ids = *shared](SampleMenuCoordinator& m) {
        m.host_.showExportSheet(ids);
    }));
    // Counts the records found, so two ids of which one is unknown offer no join. A join flow
    // already running hides the entry as well.
    if (records.size() >= 2 && !host_.joins().flow().isRunning())
        menu.push_back(
            act("Join Samples…", [shared, &ids = *shared](SampleMenuCoordinator& m) { m.host_.joins().openJoin(ids); }));
    if (!host_.splits().state().isFlowRunning())
        menu.push_back(
            act("Split Recording…", [shared, &ids = *shared](SampleMenuCoordinator& m) { m.host_.splits().openSplit(ids); }));
    menu.push_back(SampleMenuEntry::divider());

    std::vector<CardEditsCoordinator::PoolEntry> pool;
    for (const SampleRecord* record : records) {
        if (auto entry = host_.poolOutline().poolEntry(*record)) pool.push_back(std::move(*entry));
    }
    // All or nothing: if three of four samples have a pool entry, trashing isn't offered, so the
    // entry never acts on just part of the selection.
    if (pool.size() == records.size()) {
        menu.push_back(act("Move to Trash", [pool](SampleMenuCoordinator& m) {
            // Trashing waits on the drive: it runs after the menu has closed.
            m.host_.queue().post([&m, life = m.host_.lifetime(), pool] {
                // A second lifetime check is needed because the posted call runs later than the
                // one made in `act`, and the model may go in between. `m` is a plain reference and
                // may be used only after this lock succeeds.
                if (const auto alive = life.lock()) m.host_.cardEdits().trashPoolEntries(pool);
            });
        }));
        menu.push_back(SampleMenuEntry::divider());
    }
    // A selection of hidden and visible samples gets "Hide from Library"; showing again is offered
    // only when all of them are hidden.
    if (all(&SampleRecord::hidden)) {
        menu.push_back(act("Show in Library Again", [shared, &ids = *shared](SampleMenuCoordinator& m) { m.host_.actions().unhide(ids); }));
    } else {
        menu.push_back(act("Hide from Library", [shared, &ids = *shared](SampleMenuCoordinator& m) { m.host_.actions().hide(ids); }));
    }
    // The divider is added only together with the entry, so the menu doesn't end in a bare line.
    if (auto removal = removeFromLibraryEntry(ids)) {
        menu.push_back(SampleMenuEntry::divider());
        menu.push_back(std::move(*removal));
    }
    return menu;
}

// Makes its own shared copy of the ids, as the other submenus do, because it can be called without
// `entries` and its closures must keep their list alive themselves.
std::vector<SampleMenuEntry> SampleMenuCoordinator::collectionMenu(const std::vector<std::int64_t>& ids) {
    const SharedIDs shared = std::make_shared<const IDs>(ids);
    Entries menu;
    for (const auto& [id, title] : CollectionNode::menuEntries(host_.collections().tree())) {
        menu.push_back(act(title, [shared, &ids = *shared, id](SampleMenuCoordinator& m) { m.addToCollection(ids, id); }));
    }
    // Separates the existing collections from the entry for a new one; with no collections there
    // is nothing to separate.
    if (!menu.empty()) menu.push_back(SampleMenuEntry::divider());
    menu.push_back(
        act("New Collection…", [shared, &ids = *shared](SampleMenuCoordinator& m) { m.host_.collections().setNewCollectionSeed(ids); }));
    return menu;
}

std::vector<SampleMenuEntry> SampleMenuCoordinator::categoryMenu(const std::vector<std::int64_t>& ids) {
    const SharedIDs shared = std::make_shared<const IDs>(ids);
    Entries menu;
    for (const std::string& key : SoundCategories::displayOrder()) {
        menu.push_back(act(SoundCategories::displayName(key),
                           [shared, &ids = *shared, key](SampleMenuCoordinator& m) { m.host_.actions().setCategory(ids, std::optional<std::string>(key)); }));
        // The divider follows the field recording key wherever the display order puts it, so
        // reordering the categories needs no change here.
        if (key == SoundCategories::fieldRecording) menu.push_back(SampleMenuEntry::divider());
    }
    const SampleTable& table = host_.samples();
    // One sample with a category set by hand is enough to offer the way back. Ids without a record
    // are passed over.
    const bool manual = std::any_of(ids.begin(), ids.end(), [&](std::int64_t id) {
        const SampleRecord* record = table[id];
        return record && record->categoryManual;
    });
    if (manual) {
        menu.push_back(SampleMenuEntry::divider());
        // Passes no category at all, where the entries above pass a key.
        menu.push_back(act("Use Automatic", [shared, &ids = *shared](SampleMenuCoordinator& m) { m.host_.actions().setCategory(ids, std::nullopt); }));
    }
    return menu;
}

std::vector<SampleMenuEntry> SampleMenuCoordinator::moodMenu(const std::vector<std::int64_t>& ids) {
    const SharedIDs shared = std::make_shared<const IDs>(ids);
    const SampleTable& table = host_.samples();
    std::set<std::string> shown;
    bool manual = false;
    for (const std::int64_t id : ids) {
        const SampleRecord* record = table[id];
        if (!record) continue;
        // Gathers the union over the selection: if one sample has mood A and another mood B,
        // "Remove" lists both, though neither sample has the two.
        for (const std::string& mood : record->moods()) shown.insert(mood);
        if (record->moodsManual()) manual = true;
    }
    Entries add;
    Entries remove;
    for (const std::string& name : SoundMoods::names()) {
        const std::string display = SoundMoods::displayName(name);
        // Captures the loop's locals by reference, which is fine only because it is called within
        // the same pass. The entry it returns outlives the pass and so copies `name` and `on`.
        const auto switching = [&](bool on) {
            return act(display, [shared, &ids = *shared, name, on](SampleMenuCoordinator& m) {
                // The callback maps a list of moods to its replacement, switching just this one
                // mood, so samples with different moods keep their other ones.
                m.host_.actions().changeMoods(ids, moodStepName(name, on), [name, on](const std::vector<std::string>& moods) {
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
    // Returns a present but empty list, meaning no moods. "Use Automatic" below returns no list at
    // all; swapping the two would change what the entries do.
    menu.push_back(act("Clear", [shared, &ids = *shared](SampleMenuCoordinator& m) {
        m.host_.actions().changeMoods(ids, "Clear Moods",
                      [](const std::vector<std::string>&) { return std::optional(std::vector<std::string>{}); });
    }));
    if (manual) {
        menu.push_back(SampleMenuEntry::divider());
        menu.push_back(act("Use Automatic", [shared, &ids = *shared](SampleMenuCoordinator& m) {
            m.host_.actions().changeMoods(ids, std::string(automaticMoodsStep),
                          [](const std::vector<std::string>&) { return std::optional<std::vector<std::string>>(); });
        }));
    }
    return menu;
}

std::optional<SampleMenuEntry> SampleMenuCoordinator::removeFromLibraryEntry(const std::vector<std::int64_t>& ids) {
    // An empty list would pass the loop below without an objection and be offered for removal.
    if (ids.empty()) return std::nullopt;
    const SampleTable& table = host_.samples();
    // `begin` and `end` come from two separate calls, so the host must return a reference to the
    // same set each time, not a fresh copy.
    const std::unordered_set<std::int64_t> unavailable(host_.unavailableRootIDs().begin(), host_.unavailableRootIDs().end());
    for (const std::int64_t id : ids) {
        const SampleRecord* record = table[id];
        // A single sample that is unknown, on a drive or not counted as missing withdraws the
        // entry for the whole selection.
        if (!record || host_.isDriveSample(id) || !SampleAvailability::isNotFound(*record, unavailable))
            return std::nullopt;
    }
    return act("Remove from Library…", [ids](SampleMenuCoordinator& m) { m.host_.folders().requestRemoval(ids); });
}

// Filters again on the click, since a sample may have gone or changed its storage after the menu
// was built.
void SampleMenuCoordinator::writeTags(const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> targets;
    for (const std::int64_t id : ids) {
        const SampleRecord* record = host_.samples()[id];
        if (record && keepsTagsInFile(id)) targets.push_back(id);
    }
    // Nothing to write: no prompt over none.
    if (targets.empty()) return;
    host_.editorState().setTagWriteTargets(std::move(targets));
}

void SampleMenuCoordinator::revealInFileManager(const std::vector<std::filesystem::path>& files) {
    if (!files.empty()) host_.platform().showInFileViewer(files);
}

void SampleMenuCoordinator::buildKit(std::int64_t id) { host_.buildKit(id); }

void SampleMenuCoordinator::addToDrums(const std::vector<std::int64_t>& ids, std::optional<int> at) {
    host_.addToDrums(ids, at);
}

void SampleMenuCoordinator::addToMelody(const std::vector<std::int64_t>& ids) { host_.addToMelody(ids); }

void SampleMenuCoordinator::addToCollection(const std::vector<std::int64_t>& ids, std::int64_t collectionID) {
    host_.collectionActions().addToCollection(ids, collectionID);
}

void SampleMenuCoordinator::removeFromCollection(const std::vector<std::int64_t>& ids, std::int64_t collectionID) {
    host_.collectionActions().removeFromCollection(ids, collectionID);
}

}  // namespace velk
