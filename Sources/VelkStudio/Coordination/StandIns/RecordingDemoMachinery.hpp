#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "VelkCore/Support/Files/FolderError.hpp"
#include "VelkStudio/Coordination/Core/DemoMachinery.hpp"

namespace velk {

// Stands in for the demo content until it exists: every call is recorded,
// and tests script the answers.
class RecordingDemoMachinery final : public DemoMachinery {
public:
    std::size_t soundCount() const override { return sounds.size(); }
    // Tells two cases apart: a path missing from `sounds` gives an empty optional, while a known
    // sound without a category gives an empty string.
    std::optional<std::string> category(const std::string& relativePath) const override {
        const auto found = sounds.find(relativePath);
        if (found == sounds.end()) return std::nullopt;
        return found->second;
    }
    std::string defaultFolder(const std::string& home) const override { return home + "/Music/Tessmere/Demo"; }
    std::vector<std::string> prepare(const std::string& folder) override {
        // Logged before the scripted failure, so `prepared` also holds folders for which the call
        // threw.
        prepared.push_back(folder);
        if (prepareFails) throw FolderError(FolderError::Case::cannotCreate, "The demo folder could not be made.");
        return createdByPrepare;
    }
    // Compares the spelling only; nothing is resolved or normalised.
    bool isDefault(const std::string& chosen, const std::string& defaultFolder) const override {
        return chosen == defaultFolder;
    }
    void discardIfUnused(const std::vector<std::string>& created) override { discarded.push_back(created); }
    std::optional<std::string> libraryFolder(const std::string& folder,
                                             const std::vector<std::string>& roots) const override {
        // The added "/" keeps a sibling from matching: with the root "/a/Demo", the folder
        // "/a/Demo/Kicks" matches and "/a/Demo2" does not. The roots are tried in the order given
        // and the first match wins.
        for (const auto& root : roots)
            if (folder == root || folder.starts_with(root + "/")) return root;
        return std::nullopt;
    }
    std::string fetch(const std::function<void(const DownloadProgress<DemoDownloadPhase>&)>& progress,
                      const std::function<bool()>& isCanceled) override {
        ++fetches;
        // The hook gets the caller's progress and cancel functions, so a test can report steps,
        // poll for cancelling or throw. Without a hook the fetch fails, which means a test of a
        // successful download must set `onFetch`.
        if (onFetch) return onFetch(progress, isCanceled);
        throw std::runtime_error("The demo sounds are not available in this build.");
    }
    void discard(const std::string& folder) override { discardedDownloads.push_back(folder); }
    DemoCopyReport copy(const std::string& from, const std::string& to,
                        const std::function<bool()>& isCanceled) override {
        copies.push_back({from, to});
        // Without a hook nothing is copied and a default-made report is returned; unlike fetch,
        // this is not a failure.
        if (onCopy) return onCopy(from, to, isCanceled);
        return {};
    }
    // The plan does not depend on the samples passed in: they are kept in `projectInputs`, and
    // `project` is returned as scripted, empty unless a test sets it.
    std::optional<DemoProjectPlan> makeProject(const std::map<std::string, std::int64_t>& demoSamples) override {
        projectInputs.push_back(demoSamples);
        return project;
    }

    std::map<std::string, std::string> sounds;  // relative path to category ("" for none)
    bool prepareFails = false;
    std::vector<std::string> createdByPrepare;
    std::function<std::string(const std::function<void(const DownloadProgress<DemoDownloadPhase>&)>&,
                              const std::function<bool()>&)>
        onFetch;
    std::function<DemoCopyReport(const std::string&, const std::string&, const std::function<bool()>&)> onCopy;
    std::optional<DemoProjectPlan> project;

    std::vector<std::string> prepared;
    std::vector<std::vector<std::string>> discarded;
    int fetches = 0;
    std::vector<std::string> discardedDownloads;
    std::vector<std::pair<std::string, std::string>> copies;
    std::vector<std::map<std::string, std::int64_t>> projectInputs;
};

// Records the sequencer calls in order; a closed edit is kept in `steps` by
// name and handed to `stepRecorded` (the application's undo list).
class RecordingDemoSequencer final : public DemoSequencer {
public:
    bool drumsHaveTracks() const override { return !drums.tracks.empty(); }
    bool melodyHasTracks() const override { return !melody.tracks.empty(); }
    void beginEdit(const std::string& name) override {
        calls.push_back("beginEdit " + name);
        // Only the outermost edit names the step. Beginning "A", then "B", and finishing twice
        // leaves the single step "A"; the inner name appears only in `calls`.
        if (depth++ == 0) openEdit = name;
    }
    void finishEdit() override {
        calls.push_back("finishEdit");
        // A finish without a begin is logged but otherwise ignored: the first test stops before
        // the decrement, so `depth` never drops below zero. Finishing an inner edit lowers the
        // depth and returns without a step.
        if (depth == 0 || --depth > 0) return;
        steps.push_back(openEdit);
        if (stepRecorded) stepRecorded(openEdit);
    }
    std::string drumPresetID() const override { return presetID; }
    void setDrumPresetID(const std::string& id) override {
        // Setters log and store, so drumPresetID and the two pattern getters give back the latest
        // value. The push, store and update calls are only logged.
        calls.push_back("setDrumPresetID " + id);
        presetID = id;
    }
    void storeDrumPattern() override { calls.push_back("storeDrumPattern"); }
    const DrumPattern& drumPattern() const override { return drums; }
    void setDrumPattern(const DrumPattern& pattern) override {
        calls.push_back("setDrumPattern");
        drums = pattern;
    }
    void pushDrumPattern() override { calls.push_back("pushDrumPattern"); }
    void updateDrumTracks() override { calls.push_back("updateDrumTracks"); }
    void storeDrumPatternSoon() override { calls.push_back("storeDrumPatternSoon"); }
    const MelodyPattern& melodyPattern() const override { return melody; }
    void setMelodyPattern(const MelodyPattern& pattern) override {
        calls.push_back("setMelodyPattern");
        melody = pattern;
    }
    void pushMelodyPattern() override { calls.push_back("pushMelodyPattern"); }
    void storeMelodyPatternSoon() override { calls.push_back("storeMelodyPatternSoon"); }
    void openDrums() override { calls.push_back("openDrums"); }

    std::string presetID;
    DrumPattern drums;
    MelodyPattern melody;
    std::vector<std::string> calls;
    std::vector<std::string> steps;
    std::function<void(const std::string&)> stepRecorded;

private:
    // Number of edits now open; `openEdit` belongs to the outermost of them and is overwritten by
    // the next edit begun at depth zero.
    int depth = 0;
    std::string openEdit;
};

}  // namespace velk
