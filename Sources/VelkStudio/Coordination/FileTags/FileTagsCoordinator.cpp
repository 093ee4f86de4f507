// Moving tags and kinds between the audio files and the library: keywords
// made tags, tags written into WAV files, recordings made ordinary samples.

#include "VelkStudio/Coordination/FileTags/FileTagsCoordinator.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <unordered_set>

#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/SampleFacts.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/DebugAssert.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/FileWriteSerializer.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/TagName.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/FileTags/FileTagsHost.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryTags.hpp"

namespace velk {

// Groups the files' keywords by tag, leaves out those a sample already has, applies the rest and
// records an undo step. If samples 3 and 4 carry "Kick" and "kick", one entry "Kick" results with
// both ids; if 4 already has the tag "KICK", the entry holds 3 alone.
void FileTagsCoordinator::importFileKeywords(const std::vector<std::int64_t>& ids) {
    LibraryStore* store = host_.store();
    if (!store) return;
    const auto keywords = store->fileMeta().fileKeywords(ids);

    // Keyed by the lower-cased name; the first form met names the entry.
    std::map<std::string, TagEntry> byKey;
    std::vector<std::string> keyOrder;
    const SampleTable& table = host_.samples();
    for (const std::int64_t id : ids) {
        const auto found = keywords.find(id);
        if (found == keywords.end()) continue;
        // The sample's present tags in lower case. Leaving these out also protects undo, which
        // removes each entry's tag from its ids and would otherwise take away a tag the user had
        // before.
        std::unordered_set<std::string> has;
        if (const SampleRecord* record = table[id])
            for (const auto& tag : record->tags) has.insert(UnicodeText::lowercased(tag));
        for (const auto& keyword : found->second) {
            const std::string cleaned = TagName::clean(keyword);
            if (cleaned.empty()) continue;
            const std::string key = UnicodeText::lowercased(cleaned);
            if (has.contains(key)) continue;
            // An existing key leaves the entry as it is, so the spelling met first stays.
            auto [entry, made] = byKey.try_emplace(key, TagEntry{cleaned, {}});
            if (made) keyOrder.push_back(key);
            // A file can carry the same keyword in two spellings; without this check its id would
            // be listed twice and the tag added twice to one record.
            if (std::find(entry->second.ids.begin(), entry->second.ids.end(), id) == entry->second.ids.end())
                entry->second.ids.push_back(id);
        }
    }
    std::vector<TagEntry> entries;
    for (const auto& key : keyOrder) entries.push_back(byKey[key]);
    // The entries are put in plain string order of their tags, so the same result doesn't depend
    // on the order in which the files were read.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TagEntry& a, const TagEntry& b) { return a.tag < b.tag; });
    if (entries.empty()) {
        // Either no file had a keyword, or none was left after cleaning and after dropping the
        // tags already present.
        host_.setStatusMessage(keywords.empty() ? "These files carry no keywords." : "Their keywords are already tags.");
        return;
    }
    // A set, because one sample may be in several entries: entries with ids {3, 4} and {4} speak
    // of 2 samples, not 3.
    std::set<std::int64_t> samples;
    for (const auto& entry : entries) samples.insert(entry.ids.begin(), entry.ids.end());
    // A failed save has already been shown to the user, and with nothing changed there must be no
    // undo step.
    if (!applyTags(entries, true)) return;
    const std::weak_ptr<void> owner = host_.lifetime();
    // The undo step can outlive this coordinator, so both closures check the model's lifetime
    // before they use this. They hold their own copies of the entries, and redo runs the same path
    // as the first time.
    host_.record(UndoStep{"Use Keywords as Tags",
                          [this, owner, entries] {
                              if (const auto alive = owner.lock()) (void)applyTags(entries, false);
                          },
                          [this, owner, entries] {
                              if (const auto alive = owner.lock()) (void)applyTags(entries, true);
                          }});
    std::string status = "Added ";
    status += std::to_string(entries.size());
    status += " tags to ";
    status += host_.samplesPhrase(static_cast<std::int64_t>(samples.size()));
    host_.setStatusMessage(std::move(status));
}

// Adds or removes tags in the store first and only then in the records in memory, so a failed save
// leaves the two in agreement. When adding, the ids must not have the tag yet: the name is
// appended without a check for duplicates. Returns false without a store, without entries or when
// the store fails.
bool FileTagsCoordinator::applyTags(const std::vector<TagEntry>& entries, bool add) {
    LibraryStore* store = host_.store();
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
    } catch (const Error& error) {
        host_.show(error, "Could not save the tags.");
        return false;
    }
    std::vector<std::int64_t> ids;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const TagEntry& entry = entries[index];
        // The store gives one display name per entry it was handed.
        VELK_VERIFY_OR_DEBUG_ASSERT(!add || index < names.size()) { break; }
        // The store may already know the tag in another spelling and answers with the name to
        // show. An empty answer, or a removal, uses the entry's own spelling.
        const std::string name = add && !names[index].empty() ? names[index] : entry.tag;
        const std::string key = UnicodeText::lowercased(name);
        for (const std::int64_t id : entry.ids) {
            host_.mutate(id, [&](SampleRecord& record) {
                auto& tags = record.tags;
                if (add) {
                    // Appending and sorting again keeps each record's tags in the reader's
                    // alphabetical order, without regard to case.
                    tags.push_back(name);
                    std::stable_sort(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) {
                        return localizedCaseInsensitiveCompare(a, b) < 0;
                    });
                } else {
                    // Compares in lower case, so undo also finds a tag that was shown in a
                    // spelling other than the entry's.
                    std::erase_if(tags, [&](const std::string& tag) { return UnicodeText::lowercased(tag) == key; });
                }
            });
            ids.push_back(id);
        }
    }
    // One edit for the whole change, sent after the records are updated. An id occurs once for
    // each entry it belongs to.
    host_.apply(LibraryEdit(std::move(ids), LibraryField::tag));
    return true;
}

// What the background job brings back to the main side: the ids whose files were written, and one
// "name: reason" line for each file that failed. Each eligible file ends up in exactly one of
// them.
struct FileTagsCoordinator::TagWriteOutcome {
    std::vector<std::int64_t> written;
    std::vector<std::string> failures;
};

// Picks the samples whose files can hold tags, writes them one after another in the background and
// publishes the outcome to finishTagWrites. The job works on copies of the records, so it doesn't
// read the table while the main side changes it. Returns silently when no sample is eligible.
void FileTagsCoordinator::writeTagsToFiles(const std::vector<std::int64_t>& ids, bool keepBackup) {
    LibraryStore* store = host_.store();
    if (!store) return;
    std::vector<SampleRecord> eligible;
    const SampleTable& table = host_.samples();
    for (const std::int64_t id : ids) {
        const SampleRecord* record = table[id];
        if (!record) continue;
        // Uses the rule that decides where cues are stored: only samples whose cues go into the
        // file itself get tags written there. Both the file type and whether it is on a drive
        // count.
        if (CueStorages::make(record->ext, host_.isDriveSample(id)) == CueStorage::inFile)
            eligible.push_back(*record);
    }
    if (eligible.empty()) return;
    host_.setStatusMessage("Writing tags into files");
    // Taken before the list is moved into the job below; afterwards its size could no longer be
    // relied on.
    const std::size_t total = eligible.size();
    // Published while the model lives, which owns this coordinator.
    const std::shared_ptr<FileTagsCoordinator> self(host_.lifetime().lock(), this);
    // Held by the model, which waits for it before the store it writes through goes.
    host_.holdStoreTask(BackgroundTask::runPublishing<FileTagsCoordinator, TagWriteOutcome>(
        host_.queue(), self,
        [store, eligible = std::move(eligible), keepBackup](const TaskHandle&) {
            TagWriteOutcome outcome;
            for (const SampleRecord& record : eligible) {
                try {
                    // The lock is taken for this one file and let go before the next, so other
                    // writers that use the serializer wait for a single write, not for the whole
                    // batch.
                    FileWriteSerializer::sharedSerializer().withLock(
                        record.url(), [&] { (void)store->fileMeta().writeTagsToFile(record, keepBackup); });
                    outcome.written.push_back(record.id);
                } catch (const std::exception& error) {
                    // One file's boundary in the writing job: a failure of
                    // any kind stops that file only. The user reads the
                    // first failure; the log keeps each.
                    std::string failure = record.name;
                    failure += ": ";
                    failure += error.what();
                    Log::errors().error("Tags could not be written into " + failure);
                    outcome.failures.push_back(std::move(failure));
                }
            }
            return outcome;
        },
        // The store may have closed meanwhile; its writes were already made.
        [store](FileTagsCoordinator& tags) { return tags.host_.store() == store; },
        [total](FileTagsCoordinator& tags, TagWriteOutcome outcome) { tags.finishTagWrites(total, std::move(outcome)); }));
}

// Brings memory in line with the written files, then reports. The store is used without a null
// check because the publishing condition compared it with the pointer the job started with, which
// was not null.
void FileTagsCoordinator::finishTagWrites(std::size_t total, TagWriteOutcome outcome) {
    LibraryStore& library = *host_.store();
    for (const std::int64_t id : outcome.written) {
        // Writing tags alters a file's size and modification time. Both are copied from the
        // store's entry into the record, and a sample without an entry keeps its old values.
        if (const auto file = library.samples().sampleFile(id))
            host_.mutate(id, [&](SampleRecord& record) {
                record.size = file->size;
                record.mtime = file->mtime;
            });
    }
    if (!outcome.written.empty()) {
        LibraryField fields = LibraryField::size;
        fields.insert(LibraryField::mtime);
        host_.apply(LibraryEdit(outcome.written, fields));
    }
    // Done even when each write failed, as are the reload and the counter below.
    host_.editorState().bumpFileInfoRevision();
    host_.reloadSamples(false);
    if (outcome.failures.empty()) {
        std::string status = "Wrote tags into ";
        status += Plural::count(static_cast<std::int64_t>(outcome.written.size()), "%lld file", "%lld files");
        host_.setStatusMessage(std::move(status));
    } else {
        // Clears the "Writing tags into files" status, since the failure is shown by other means.
        host_.setStatusMessage("");
        std::string sentence = "Could not write ";
        sentence += std::to_string(outcome.failures.size());
        sentence += " of ";
        sentence += std::to_string(total);
        sentence += " files. ";
        // Names the first failure only. With 2 of 5 files failed the sentence starts "Could not
        // write 2 of 5 files." and goes on with the first one's name and reason.
        sentence += outcome.failures.front();
        host_.showFailure(sentence);
    }
    // Counts finished batches, not files, and comes last so that a changed count means the status
    // and records are already settled.
    ++tagWritesFinished_;
}

// Marks field recordings as ordinary samples, as one step that can be undone. Ids without a record
// and samples that are not field recordings are left out, and if none remain nothing is recorded.
void FileTagsCoordinator::treatAsRegularSamples(const std::vector<std::int64_t>& ids) {
    std::vector<RegularSampleChange> before;
    const SampleTable& table = host_.samples();
    for (const std::int64_t id : ids) {
        const SampleRecord* record = table[id];
        if (record && record->isFieldRecording())
            before.push_back({id, record->isRegularSample, record->categoryManual});
    }
    if (before.empty()) return;
    std::vector<RegularSampleChange> after;
    for (const auto& change : before) {
        std::optional<std::string> category = change.category;
        // A category set by hand to field recording would contradict the new state, so it is
        // cleared. Any other category is kept: one set to field recording becomes empty, one set
        // to something else stays.
        if (category == SoundCategories::fieldRecording) category.reset();
        after.push_back({change.id, true, std::move(category)});
    }
    if (!applyRegularSamples(after)) return;
    const std::weak_ptr<void> owner = host_.lifetime();
    // Undo applies the flags and categories remembered per sample, so a mixed selection gets back
    // its individual values and not one common state.
    host_.record(UndoStep{"Treat as Regular Sample",
                          [this, owner, before] {
                              if (const auto alive = owner.lock()) (void)applyRegularSamples(before);
                          },
                          [this, owner, after] {
                              if (const auto alive = owner.lock()) (void)applyRegularSamples(after);
                          }});
}

// Shared by the first change, undo and redo. The store is written first; if that fails, the
// function returns before anything in memory is dropped or reloaded.
bool FileTagsCoordinator::applyRegularSamples(const std::vector<RegularSampleChange>& changes) {
    LibraryStore* store = host_.store();
    if (!store) return false;
    std::vector<LibrarySegments::RegularSampleChange> stored;
    stored.reserve(changes.size());
    for (const auto& change : changes) stored.push_back({change.id, change.regular, change.category});
    try {
        store->segments().setRegularSamples(stored);
    } catch (const Error& error) {
        // The technical reason goes to the log, while the user gets a fixed sentence without it.
        std::string line = "Could not change how samples are processed: ";
        line += error.what();
        Log::storage().error(line);
        host_.showFailure(
            "Could not change how these samples are processed. Files are only read, never moved or changed.");
        return false;
    }
    // The cached segments go first, because they were made for the samples' former kind. Then the
    // field state is told, the samples are reloaded from the changed store, and indexing starts
    // last so that it works with the new state.
    host_.invalidateSegments();
    host_.fieldState().speciesChanged();
    host_.reloadSamples(false);
    host_.startIndexing(IndexingSchedule::Scan::all());
    return true;
}

}  // namespace velk
