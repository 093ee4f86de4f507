// Moving tags and kinds between the audio files and the library: keywords
// made tags, tags written into WAV files, recordings made ordinary samples.

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <unordered_set>

#include "VelkCore/Features/Library/Library/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/SampleFacts.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Files/FileWriteSerializer.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/TagName.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryTags.hpp"

namespace velk {

// Makes three kinds of bulk edit between audio files and the library. Keywords become tags and
// recordings become regular samples through an apply method each, which writes the store first, so
// a failed write leaves the model's records as they were. The same apply methods serve undo and
// redo, and an undo step is recorded only after the first write has succeeded. Writing tags into
// files runs in the background, one file after another, and returns to the main queue to refresh
// the records and report; it records no undo step.
void AppModel::importFileKeywords(const std::vector<std::int64_t>& ids) {
    LibraryStore* store = services_->store.get();
    if (!store) return;
    const auto keywords = store->fileMeta().fileKeywords(ids);

    // Keyed by the lower-cased name; the first form met names the entry.
    std::map<std::string, TagEntry> byKey;
    std::vector<std::string> keyOrder;
    const SampleTable& table = sampleByID_.untracked();
    for (const std::int64_t id : ids) {
        const auto found = keywords.find(id);
        if (found == keywords.end()) continue;
        // The sample's present tags in lower case, so the keyword "Kick" is passed over for a
        // sample tagged "kick". A sample without a record has no known tags, and its keywords all
        // go on.
        std::unordered_set<std::string> has;
        if (const SampleRecord* record = table[id])
            for (const auto& tag : record->tags) has.insert(UnicodeText::lowercased(tag));
        for (const auto& keyword : found->second) {
            const std::string cleaned = TagName::clean(keyword);
            // Cleaning can leave nothing of a keyword, and an empty name can't be a tag.
            if (cleaned.empty()) continue;
            const std::string key = UnicodeText::lowercased(cleaned);
            if (has.contains(key)) continue;
            // An existing entry is left as it is: "Drum" on sample 1 and "drum" on sample 2 give
            // one entry, "Drum", with the ids 1 and 2.
            auto [entry, made] = byKey.try_emplace(key, TagEntry{cleaned, {}});
            if (made) keyOrder.push_back(key);
            // One file may carry both "Pad" and "pad", and the ids passed in may repeat; the
            // sample is listed once either way.
            if (std::find(entry->second.ids.begin(), entry->second.ids.end(), id) == entry->second.ids.end())
                entry->second.ids.push_back(id);
        }
    }
    std::vector<TagEntry> entries;
    for (const auto& key : keyOrder) entries.push_back(byKey[key]);
    // Compares the names by their bytes, so capitals come before small letters: "Zap" stands ahead
    // of "kick".
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TagEntry& a, const TagEntry& b) { return a.tag < b.tag; });
    if (entries.empty()) {
        // No entries can mean two things: nothing was found for these files, or the checks above
        // dropped all that was found.
        setStatusMessage(keywords.empty() ? "These files carry no keywords." : "Their keywords are already tags.");
        return;
    }
    // A set, because a sample may gain several tags: one tag on samples 1 and 2 and another on 2
    // and 3 make three samples, not four.
    std::set<std::int64_t> samples;
    for (const auto& entry : entries) samples.insert(entry.ids.begin(), entry.ids.end());
    if (!applyTags(entries, true)) return;
    std::weak_ptr<AppModel> owner = weak_from_this();
    // The entries name only samples that lacked the tag, so undo doesn't take away a tag that was
    // there before. The model is held weakly, so the undo history doesn't keep it alive.
    record(UndoStep{"Use Keywords as Tags",
                    [owner, entries] {
                        if (const auto model = owner.lock()) (void)model->applyTags(entries, false);
                    },
                    [owner, entries] {
                        if (const auto model = owner.lock()) (void)model->applyTags(entries, true);
                    }});
    std::string status = "Added ";
    status += std::to_string(entries.size());
    status += " tags to ";
    status += samplesPhrase(static_cast<std::int64_t>(samples.size()));
    setStatusMessage(std::move(status));
}

// Writes the batch to the store, then mirrors it in the records. Returns false with the records
// untouched when there is no store, no entry or the write fails; only the failed write shows an
// error.
bool AppModel::applyTags(const std::vector<TagEntry>& entries, bool add) {
    LibraryStore* store = services_->store.get();
    if (!store || entries.empty()) return false;
    std::vector<LibraryTags::TagEntry> stored;
    stored.reserve(entries.size());
    for (const auto& entry : entries) stored.push_back({entry.tag, entry.ids});
    std::vector<std::string> names;
    try {
        if (add)
            names = store->tags().addTags(stored);
        else
            store->tags().removeTags(stored);
    } catch (const std::exception& error) {
        show(error, "Could not save the tags.");
        return false;
    }
    std::vector<std::int64_t> ids;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const TagEntry& entry = entries[index];
        // Names are matched to entries by position. Should the store return fewer, the entries
        // past the end are left out of the records.
        if (add && index >= names.size()) break;
        // When adding, the name the store returns wins over the one asked for, and an empty one
        // falls back to the entry's own. Removal goes by the entry's name.
        const std::string name = add && !names[index].empty() ? names[index] : entry.tag;
        const std::string key = UnicodeText::lowercased(name);
        for (const std::int64_t id : entry.ids) {
            mutate(id, [&](SampleRecord& record) {
                auto& tags = record.tags;
                if (add) {
                    // Nothing here looks for a tag that is already present, so the caller must
                    // list only samples that lack it.
                    tags.push_back(name);
                    std::stable_sort(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) {
                        return localizedCaseInsensitiveCompare(a, b) < 0;
                    });
                } else {
                    // Ignores case, because the store may have answered with another spelling when
                    // the tag was added: the entry "Drum" also removes "drum".
                    std::erase_if(tags, [&](const std::string& tag) { return UnicodeText::lowercased(tag) == key; });
                }
            });
            ids.push_back(id);
        }
    }
    // One edit after the last record has changed, so whatever follows from the tags is worked out
    // for the whole batch and not sample by sample.
    apply(LibraryEdit(std::move(ids), LibraryField::tag));
    return true;
}

namespace {

// Carried from the background task to the main queue: the ids whose files were written, and a line
// of the form "name: reason" for each file that failed.
struct TagWriteOutcome {
    std::vector<std::int64_t> written;
    std::vector<std::string> failures;
};

}  // namespace

// Copies the eligible records before the task starts, so the background work doesn't read the
// table while the main queue may be changing it.
void AppModel::writeTagsToFiles(const std::vector<std::int64_t>& ids, bool keepBackup) {
    LibraryStore* store = services_->store.get();
    if (!store) return;
    std::vector<SampleRecord> eligible;
    const SampleTable& table = sampleByID_.untracked();
    for (const std::int64_t id : ids) {
        const SampleRecord* record = table[id];
        if (!record) continue;
        // Takes only samples whose cues are kept in the file itself, judged by the extension and
        // by membership in the USB set. The others are passed over without a message.
        if (CueStorages::make(record->ext, cache_->usbSampleIDs.contains(id)) == CueStorage::inFile)
            eligible.push_back(*record);
    }
    if (eligible.empty()) return;
    setStatusMessage("Writing tags into files");
    // Counted now, because the vector is moved into the task below.
    const std::size_t total = eligible.size();
    holdStoreTask(BackgroundTask::runPublishing<AppModel, TagWriteOutcome>(
        queue_, weak_from_this(),
        [store, eligible = std::move(eligible), keepBackup](const TaskHandle&) {
            TagWriteOutcome outcome;
            for (const SampleRecord& record : eligible) {
                // Caught for each file on its own, so one failure doesn't stop the rest.
                try {
                    // Taken for one file at a time, so another writer using the shared serializer
                    // for the same file waits for a single write and not for the whole batch.
                    FileWriteSerializer::sharedSerializer().withLock(
                        record.url(), [&] { (void)store->fileMeta().writeTagsToFile(record, keepBackup); });
                    outcome.written.push_back(record.id);
                } catch (const std::exception& error) {
                    std::string failure = record.name;
                    failure += ": ";
                    failure += error.what();
                    outcome.failures.push_back(std::move(failure));
                }
            }
            return outcome;
        },
        // The store may have closed meanwhile; its writes were already made.
        [store](AppModel& model) { return model.services().store.get() == store; },
        [total](AppModel& model, TagWriteOutcome outcome) {
            // The check above has matched the store captured at the start, which wasn't null, so
            // it can be dereferenced.
            LibraryStore& library = *model.services().store;
            for (const std::int64_t id : outcome.written) {
                // Writing tags can change a file's size and time, so the record takes over the
                // values the store now holds.
                if (const auto file = library.samples().sampleFile(id))
                    model.mutate(id, [&](SampleRecord& record) {
                        record.size = file->size;
                        record.mtime = file->mtime;
                    });
            }
            if (!outcome.written.empty()) {
                LibraryField fields = LibraryField::size;
                fields.insert(LibraryField::mtime);
                model.apply(LibraryEdit(outcome.written, fields));
            }
            model.editorState().bumpFileInfoRevision();
            model.reloadSamples(false);
            // A single failure turns the report into an error, even if the other files were
            // written. With 2 of 10 failed it reads "Could not write 2 of 10 files." and adds the
            // first failure only; samples passed over at the start aren't in the 10.
            if (outcome.failures.empty()) {
                std::string status = "Wrote tags into ";
                status += Plural::count(static_cast<std::int64_t>(outcome.written.size()), "%lld file", "%lld files");
                model.setStatusMessage(std::move(status));
            } else {
                model.setStatusMessage("");
                std::string sentence = "Could not write ";
                sentence += std::to_string(outcome.failures.size());
                sentence += " of ";
                sentence += std::to_string(total);
                sentence += " files. ";
                sentence += outcome.failures.front();
                model.setErrorMessage(std::move(sentence));
                model.setErrorDetail(std::nullopt);
            }
            // Stepped last, so whoever sees the new count finds the records and messages already
            // set. A run with failed files counts too; one dropped because the store changed
            // doesn't.
            ++model.tagWritesFinished_;
        }));
}

// Only field recordings are changed; other samples in the list are skipped. Each one's flag and
// manual category are kept, so undo restores exactly those and not a general default.
void AppModel::treatAsRegularSamples(const std::vector<std::int64_t>& ids) {
    std::vector<RegularSampleChange> before;
    const SampleTable& table = sampleByID_.untracked();
    for (const std::int64_t id : ids) {
        const SampleRecord* record = table[id];
        if (record && record->isFieldRecording())
            before.push_back({id, record->isRegularSample, record->categoryManual});
    }
    if (before.empty()) return;
    std::vector<RegularSampleChange> after;
    for (const auto& change : before) {
        std::optional<std::string> category = change.category;
        // A manual category of field recording would contradict the new setting, so it is cleared;
        // another manual category stays.
        if (category == SoundCategories::fieldRecording) category.reset();
        after.push_back({change.id, true, std::move(category)});
    }
    if (!applyRegularSamples(after)) return;
    std::weak_ptr<AppModel> owner = weak_from_this();
    record(UndoStep{"Treat as Regular Sample",
                    [owner, before] {
                        if (const auto model = owner.lock()) (void)model->applyRegularSamples(before);
                    },
                    [owner, after] {
                        if (const auto model = owner.lock()) (void)model->applyRegularSamples(after);
                    }});
}

// Unlike applyTags, this doesn't patch the records one by one but leaves them to reloadSamples
// once the store has been written.
bool AppModel::applyRegularSamples(const std::vector<RegularSampleChange>& changes) {
    LibraryStore* store = services_->store.get();
    if (!store) return false;
    std::vector<LibrarySegments::RegularSampleChange> stored;
    stored.reserve(changes.size());
    for (const auto& change : changes) stored.push_back({change.id, change.regular, change.category});
    try {
        store->segments().setRegularSamples(stored);
    } catch (const std::exception& error) {
        // The error's own words go to the log, while the user gets a plain sentence.
        std::string line = "Could not change how samples are processed: ";
        line += error.what();
        Log::storage().error(line);
        setErrorMessage(
            "Could not change how these samples are processed. Files are only read, never moved or changed.");
        setErrorDetail(std::nullopt);
        return false;
    }
    // Dropped before the reload and the new scan, so neither is served segments cached under the
    // old setting.
    if (services_->segmentCache) services_->segmentCache->invalidate();
    fieldState().speciesChanged();
    reloadSamples(false);
    // The setting changes how samples are processed, so indexing starts again over everything.
    // Undo and redo come through here as well.
    startIndexing(IndexingSchedule::Scan::all());
    return true;
}

}  // namespace velk
