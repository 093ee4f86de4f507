#pragma once

// A scripted download and installation of an update: each step can be held
// open until the test lets it go, so a test decides on the manual queue what
// the work has done when it cancels or reports.

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "VelkCore/Features/Updates/ReleaseUpdate.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallWork.hpp"

namespace velk::test {

// Where scripted work stops until the test opens it. Open by default.
class HeldStep {
public:
    void hold() {
        const std::lock_guard guard(lock_);
        open_ = false;
    }
    void release() {
        const std::lock_guard guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    // On the work's thread.
    void pass() {
        std::unique_lock guard(lock_);
        waiting_ = true;
        changed_.wait(guard, [&] { return open_; });
        waiting_ = false;
    }
    bool isWaiting() const {
        const std::lock_guard guard(lock_);
        return waiting_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = true;
    bool waiting_ = false;
};

// Writes "update.zip" into the folder it is given, after the held step; a
// raised token then ends it as a cancelled transfer would.
class ScriptedUpdateDownloader final : public UpdateDownloader {
public:
    std::filesystem::path download(const ReleaseUpdate& update, const std::filesystem::path& folder,
                                   const Progress& progress, const CancelToken* cancel) override {
        {
            const std::lock_guard guard(lock_);
            folder_ = folder;
            progress_ = progress;
            offered_ = update;
        }
        std::ofstream(folder / "update.zip") << "archive";
        step.pass();
        checkCancelled(cancel);
        if (failure) failure();
        return folder / "update.zip";
    }

    // The folder and the progress report of the last download.
    std::filesystem::path folder() const {
        const std::lock_guard guard(lock_);
        return folder_;
    }
    void report(double fraction) const {
        Progress progress;
        {
            const std::lock_guard guard(lock_);
            progress = progress_;
        }
        progress(fraction);
    }
    std::optional<ReleaseUpdate> offered() const {
        const std::lock_guard guard(lock_);
        return offered_;
    }

    HeldStep step;
    // Throws in place of the archive (set before the download starts).
    std::function<void()> failure;

private:
    mutable std::mutex lock_;
    std::filesystem::path folder_;
    Progress progress_;
    std::optional<ReleaseUpdate> offered_;
};

// Keeps the packs and installs as told, each after its held step.
class ScriptedUpdateInstaller final : public UpdateInstaller {
public:
    std::optional<BundledPacksResult> keepBundledPacks(const CancelToken*) override {
        packsStep.pass();
        return packs;
    }
    ReleaseInstallOutcome install(const std::filesystem::path& archive, const ReleaseVersion& version) override {
        {
            const std::lock_guard guard(lock_);
            archive_ = archive;
            archiveExisted_ = std::filesystem::exists(archive);
            version_ = version.version();
        }
        installStep.pass();
        if (refusal) refusal();
        return outcome;
    }

    // What the last install was given.
    std::string installedVersion() const {
        const std::lock_guard guard(lock_);
        return version_;
    }
    bool archiveWasThere() const {
        const std::lock_guard guard(lock_);
        return archiveExisted_;
    }

    HeldStep packsStep;
    HeldStep installStep;
    // Set before the installation starts.
    std::optional<BundledPacksResult> packs = BundledPacksResult{};
    std::function<void()> refusal;
    ReleaseInstallOutcome outcome{"/home/user/Applications/tessmere", false};

private:
    mutable std::mutex lock_;
    std::filesystem::path archive_;
    bool archiveExisted_ = false;
    std::string version_;
};

// Tessmere 1.5.0 (build 150) as the feed offers it.
inline ReleaseUpdate offeredUpdate() {
    return ReleaseUpdate{"v1.5.0", *ReleaseVersion::parsed("1.5.0", "150"),
                         ReleaseDownload{"https://example.invalid/Tessmere-1.5.0.zip", std::string(64, 'a'), 7}, "",
                         ReleaseChannel::stable};
}

}  // namespace velk::test
