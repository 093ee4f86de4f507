#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Editor/EditorTag.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/SoundTags.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class TimelineTagHost;

// The user's sound tags on the focused recording's timeline and the detected
// sounds and species dismissed over a span, each change one undo step. Main
// queue only.
class TimelineTagCoordinator {
public:
    explicit TimelineTagCoordinator(TimelineTagHost& host) : host_(host) {}
    TimelineTagCoordinator(const TimelineTagCoordinator&) = delete;
    TimelineTagCoordinator& operator=(const TimelineTagCoordinator&) = delete;

    void reloadSoundTags(std::int64_t sampleID);
    void addSoundTag(std::int64_t sampleID, const std::string& sound, ClosedRange range);
    void moveSoundTag(const SoundTag& tag, ClosedRange range);
    void renameSoundTag(const SoundTag& tag, const std::string& name);
    void removeSoundTag(const SoundTag& tag);
    // The sound a new tag gets: the chosen one, else the recording's most
    // covered sound, when either may label a tag; else "Birds".
    std::string soundTagSound(std::int64_t sampleID);
    // The end of a drag on the tag timeline: a new tag or a resized one.
    void finishSoundTagDrag();
    // The tag rail: selecting a tag, keeping the selection among the tags
    // shown, and deleting a tag (a dismissal or a removal, by its kind).
    void selectEditorTag(const EditorTag& tag);
    void reconcileEditorTagSelection(const std::vector<EditorTag>& tags);
    void dismissEditorTag(const EditorTag& tag);
    void dismissSoundTimestamp(std::int64_t sampleID, const std::string& sound, TimeSpan span);
    void dismissSpeciesTimestamp(std::int64_t sampleID, const std::string& scientific, TimeSpan span);
    void playTag(const SoundTag& tag, std::int64_t sampleID);

private:
    std::optional<SoundTag> insertTag(std::int64_t sampleID, const std::string& sound, ClosedRange range);
    bool deleteTagRow(std::int64_t id);
    bool updateTagRow(const SoundTag& tag);
    void refreshSoundTags(std::int64_t sampleID, bool namesChanged);
    // Writes a tag as given and, once stored, refreshes the editor.
    std::function<void()> rewriting(SoundTag tag, bool namesChanged);
    // The step's actions run on a model that may be gone.
    std::function<void()> weakly(std::function<void()> body);
    // One dismissal, on or off, with what it changes shown; false when the
    // store refused it (which is shown).
    bool dismissSound(std::int64_t sampleID, const std::string& sound, TimeSpan span, bool on);
    bool dismissSpecies(std::int64_t sampleID, const std::string& scientific, TimeSpan span, bool on);

    TimelineTagHost& host_;
};

VELK_AREA(TimelineTagCoordinator);

}  // namespace velk
