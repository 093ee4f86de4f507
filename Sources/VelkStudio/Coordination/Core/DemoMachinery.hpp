#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "VelkCore/Support/State/DownloadProgress.hpp"
#include "VelkStudio/Coordination/Core/Onboarding.hpp"

namespace velk {

// What copying the demo sounds into the user's folder did.
struct DemoCopyReport {
    std::int64_t copied = 0;
    std::int64_t skipped = 0;
    bool finished = true;
    // The sentence about files left as they were; none when none were.
    std::optional<std::string> skippedSummary;
};

// The starter project made of the demo sounds. The patterns are the
// sequencer's own values, carried here as its serialised form.
struct DemoProjectPlan {
    std::string grooveID;
    double bpm = 120;
    std::string drums;
    std::string melody;
};

// The demo content the first-run flow drives: the sound table, the default
// folder, the download, the copy and the starter project. The flow calls it
// on the main queue except for fetch() and copy(), which run off it.
class DemoMachinery {
public:
    virtual ~DemoMachinery() = default;

    // The archive's expected size in bytes.
    static constexpr std::int64_t archiveSize = 10'859'060;

    virtual std::size_t soundCount() const = 0;
    // The category a demo file is filed under, by its path inside the demo folder.
    virtual std::optional<std::string> category(const std::string& relativePath) const = 0;

    // <home>/Music/Tessmere/Demo.
    virtual std::string defaultFolder(const std::string& home) const = 0;
    // Makes the folder; gives the folders it had to create. Throws when it cannot.
    virtual std::vector<std::string> prepare(const std::string& folder) = 0;
    virtual bool isDefault(const std::string& chosen, const std::string& defaultFolder) const = 0;
    // Removes those of the folders that are still empty, deepest first.
    virtual void discardIfUnused(const std::vector<std::string>& created) = 0;
    // The added folder that holds `folder` (or is it), if any.
    virtual std::optional<std::string> libraryFolder(const std::string& folder,
                                                     const std::vector<std::string>& roots) const = 0;

    // Downloads, verifies and unpacks the archive; the folder of demo sounds.
    // Throws on any failure, CancellationError once `isCanceled` says so.
    // Progress may be reported from any thread.
    virtual std::string fetch(const std::function<void(const DownloadProgress<DemoDownloadPhase>&)>& progress,
                              const std::function<bool()>& isCanceled) = 0;
    virtual void discard(const std::string& folder) = 0;
    // Never replaces a file; stops early (finished false) when asked to.
    virtual DemoCopyReport copy(const std::string& from, const std::string& to,
                                const std::function<bool()>& isCanceled) = 0;

    // The project for the demo samples (relative path to sample id); none
    // when too few of them are in the library.
    virtual std::optional<DemoProjectPlan> makeProject(const std::map<std::string, std::int64_t>& demoSamples) = 0;
};

// Stands in for the demo content until it exists: every call is recorded,
// and tests script the answers.
class RecordingDemoMachinery final : public DemoMachinery {
public:
    std::size_t soundCount() const override { return sounds.size(); }
    std::optional<std::string> category(const std::string& relativePath) const override {
        const auto found = sounds.find(relativePath);
        if (found == sounds.end()) return std::nullopt;
        return found->second;
    }
    std::string defaultFolder(const std::string& home) const override { return home + "/Music/Tessmere/Demo"; }
    std::vector<std::string> prepare(const std::string& folder) override {
        prepared.push_back(folder);
        if (prepareFails) throw std::runtime_error("The demo folder could not be made.");
        return createdByPrepare;
    }
    bool isDefault(const std::string& chosen, const std::string& defaultFolder) const override {
        return chosen == defaultFolder;
    }
    void discardIfUnused(const std::vector<std::string>& created) override { discarded.push_back(created); }
    std::optional<std::string> libraryFolder(const std::string& folder,
                                             const std::vector<std::string>& roots) const override {
        for (const auto& root : roots)
            if (folder == root || folder.starts_with(root + "/")) return root;
        return std::nullopt;
    }
    std::string fetch(const std::function<void(const DownloadProgress<DemoDownloadPhase>&)>& progress,
                      const std::function<bool()>& isCanceled) override {
        ++fetches;
        if (onFetch) return onFetch(progress, isCanceled);
        throw std::runtime_error("The demo sounds are not available in this build.");
    }
    void discard(const std::string& folder) override { discardedDownloads.push_back(folder); }
    DemoCopyReport copy(const std::string& from, const std::string& to,
                        const std::function<bool()>& isCanceled) override {
        copies.push_back({from, to});
        if (onCopy) return onCopy(from, to, isCanceled);
        return {};
    }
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

// The sequencer calls loading the demo project makes.
class DemoSequencer {
public:
    virtual ~DemoSequencer() = default;
    virtual bool drumsHaveTracks() const = 0;
    virtual bool melodyHasTracks() const = 0;
    // Opens one named edit; its close makes one undo step.
    virtual void beginEdit(const std::string& name) = 0;
    virtual void finishEdit() = 0;
    virtual std::string drumPresetID() const = 0;
    virtual void setDrumPresetID(const std::string& id) = 0;
    virtual void storeDrumPattern() = 0;
    virtual const std::string& drumPattern() const = 0;
    virtual void setDrumPattern(const std::string& pattern) = 0;
    virtual void pushDrumPattern() = 0;
    virtual void updateDrumTracks() = 0;
    virtual void storeDrumPatternSoon() = 0;
    virtual const std::string& melodyPattern() const = 0;
    virtual void setMelodyPattern(const std::string& pattern) = 0;
    virtual void pushMelodyPattern() = 0;
    virtual void storeMelodyPatternSoon() = 0;
    virtual void openDrums() = 0;
};

// Records the sequencer calls in order; a closed edit is kept in `steps` by
// name and handed to `stepRecorded` (the application's undo list).
class RecordingDemoSequencer final : public DemoSequencer {
public:
    bool drumsHaveTracks() const override { return !drums.empty(); }
    bool melodyHasTracks() const override { return !melody.empty(); }
    void beginEdit(const std::string& name) override {
        calls.push_back("beginEdit " + name);
        if (depth++ == 0) openEdit = name;
    }
    void finishEdit() override {
        calls.push_back("finishEdit");
        if (depth == 0 || --depth > 0) return;
        steps.push_back(openEdit);
        if (stepRecorded) stepRecorded(openEdit);
    }
    std::string drumPresetID() const override { return presetID; }
    void setDrumPresetID(const std::string& id) override {
        calls.push_back("setDrumPresetID " + id);
        presetID = id;
    }
    void storeDrumPattern() override { calls.push_back("storeDrumPattern"); }
    const std::string& drumPattern() const override { return drums; }
    void setDrumPattern(const std::string& pattern) override {
        calls.push_back("setDrumPattern");
        drums = pattern;
    }
    void pushDrumPattern() override { calls.push_back("pushDrumPattern"); }
    void updateDrumTracks() override { calls.push_back("updateDrumTracks"); }
    void storeDrumPatternSoon() override { calls.push_back("storeDrumPatternSoon"); }
    const std::string& melodyPattern() const override { return melody; }
    void setMelodyPattern(const std::string& pattern) override {
        calls.push_back("setMelodyPattern");
        melody = pattern;
    }
    void pushMelodyPattern() override { calls.push_back("pushMelodyPattern"); }
    void storeMelodyPatternSoon() override { calls.push_back("storeMelodyPatternSoon"); }
    void openDrums() override { calls.push_back("openDrums"); }

    std::string presetID;
    std::string drums;
    std::string melody;
    std::vector<std::string> calls;
    std::vector<std::string> steps;
    std::function<void(const std::string&)> stepRecorded;

private:
    int depth = 0;
    std::string openEdit;
};

}  // namespace velk
