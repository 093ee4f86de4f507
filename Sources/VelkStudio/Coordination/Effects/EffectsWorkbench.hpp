#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"
#include "VelkCore/Features/Music/Effects/EffectsActivity.hpp"
#include "VelkCore/Features/Music/Effects/Live/EffectsPreviewMarker.hpp"
#include "VelkCore/Features/Music/Effects/Catalog/PluginCatalog.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveStatus.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"

namespace velk {

class AppPlatform;
class CancelToken;
class MainQueue;
class Preferences;
class VST3LiveClient;

// The one object behind the effects drawer: the plug-in catalogue, the
// chain the user builds, the samples it works on, a live preview kept in
// step with the chain, and bounces. Lives on the main queue; background
// work (bundle listing and reading, slot making, renders) posts back
// holding the generation the activity gave it, so late results of
// cancelled or superseded work change nothing.
class EffectsWorkbench final : public EffectsControls, public std::enable_shared_from_this<EffectsWorkbench> {
public:
    static constexpr std::string_view showAllKey = "effects.showAllPlugins";
    static inline const std::string loadingEffect = "Loading effect\u2026";
    static inline const std::string noPlugins = "No plug-ins were found in this bundle.";
    static inline const std::string bounceFolderPrompt = "Bounce Here";
    static constexpr std::size_t listedFailures = 10;
    static constexpr std::int64_t concurrentReads = 4;

    // What the workbench reaches the plug-ins and the disk through; tests and
    // velkdev give fixture folders and the test host.
    // One render of a bounce: a sample through the chain into a new file.
    struct BounceWrite {
        std::filesystem::path source;
        std::optional<SampleTrim> trim;
        EffectChain chain;
        std::filesystem::path destination;
        double tailSeconds = 2;
        std::vector<std::filesystem::path> protectedSources;
    };

    struct Parts {
        // Where bundles are looked for; none: the usual plug-in folders.
        std::optional<std::vector<std::filesystem::path>> pluginFolders;
        // The catalogue file; none: the data folder's, when it can be made.
        std::optional<std::filesystem::path> catalogFile;
        std::function<std::vector<VST3Plugin>(const std::filesystem::path&, const CancelToken*)> readPlugins;
        std::function<EffectSlot(const VST3Plugin&, const CancelToken*)> makeSlot;
        // None: one render job of the plug-in host each (EffectBounce::write).
        std::function<void(const BounceWrite&, const CancelToken*)> write;
        // The editor picture's renderer; none: the plug-in host's.
        std::shared_ptr<EffectsRenderer> renderer;
        // The playback clock's seconds, where a shown preview playhead starts.
        std::function<double()> clock;
        // None: a client of its own on the queue.
        std::shared_ptr<VST3LiveClient> live;
    };

    static std::shared_ptr<EffectsWorkbench> make(MainQueue& queue, Preferences& preferences, AppPlatform& platform,
                                                  Parts parts = {});
    ~EffectsWorkbench() override;
    EffectsWorkbench(const EffectsWorkbench&) = delete;
    EffectsWorkbench& operator=(const EffectsWorkbench&) = delete;

    // ---- Observed state -------------------------------------------------
    bool isOpen() const override { return isOpen_.get(); }
    void setOpen(bool open) { isOpen_.set(open); }
    const std::vector<std::filesystem::path>& bundles() const { return bundles_.get(); }
    const PluginCatalog& catalog() const { return catalog_.get(); }
    EffectChain chain() const override { return chain_.get(); }
    // Stores the chain and brings the live preview in line with it.
    void setChain(EffectChain chain);
    const std::vector<SampleRecord>& samples() const { return samples_.get(); }
    std::optional<std::int64_t> previewID() const { return previewID_.get(); }
    bool enabled() const { return enabled_.get(); }
    void setEnabled(bool enabled);
    double tailSeconds() const override { return tailSeconds_.get(); }
    void setTailSeconds(double seconds);
    std::int64_t pictureRevision() const override { return pictureRevision_.get(); }
    bool showAllPlugins() const { return showAllPlugins_.get(); }
    void setShowAllPlugins(bool showAll);
    const std::optional<std::filesystem::path>& bundleWithoutEffects() const { return bundleWithoutEffects_.get(); }
    const EffectsActivity& effectsActivity() const { return activity_.get(); }
    Activity activity() const override;
    bool scanning() const { return scanning_.get(); }
    const std::string& progress() const { return progress_.get(); }
    const std::optional<std::string>& message() const { return message_.get(); }

    bool hasActiveChain() const override;
    bool isLive() const override;
    // Off the main queue only: the live host's chain, waited for on the queue.
    EffectChain liveSnapshot() override;
    std::shared_ptr<EffectsRenderer> renderer() override { return renderer_; }
    void setSinks(Sinks sinks) override { sinks_ = std::move(sinks); }

    // ---- The drawer -----------------------------------------------------
    void open(const std::vector<SampleRecord>& samples, const Trims& trims, const ProtectedSources& sources) override;
    void refresh(const std::vector<SampleRecord>& samples, const Trims& trims,
                 const ProtectedSources& sources) override;
    void readCatalog(bool reusingSaved) override;
    // The menu of effects opens: when the plug-in folders hold other bundles
    // than the catalogue was read from (one copied in while the program
    // runs), they are read again, the known ones from the saved catalogue.
    void menuOpening();
    void addBundle(const std::filesystem::path& bundle);
    void showAllInBundle();
    void add(const VST3Plugin& plugin);
    void removeEffect(const std::string& id);
    void moveEffect(const std::string& id, std::int64_t offset);
    void edit(const std::string& id);
    void closeDrawer() override;
    void cancel();

    // ---- Live preview ---------------------------------------------------
    void prepareLive() override;
    void send(const VST3LiveCommand& command) override;
    void stopPreview() override;
    void setVolume(float volume) override;
    void beginPreview(const EffectsPlaybackPlan& plan) override { marker_.begin(plan); }
    void preview();
    // Closes the live session and reports the stopped playback.
    void suspend();
    const EffectsPreviewMarker& marker() const { return marker_; }

    // ---- Bounce ---------------------------------------------------------
    // Asks where the samples go (a file for one, a folder for several) and
    // renders them through the chain.
    void bounce();

    VST3LiveClient& liveClient() { return *live_; }

private:
    struct Running;

    EffectsWorkbench(MainQueue& queue, Preferences& preferences, AppPlatform& platform, Parts parts);

    void assignChain(EffectChain chain, bool fromHost);
    void synchronizeChain(const EffectChain& old);
    void pictureChanged();
    void setProgress(std::string text);
    void setMessage(std::optional<std::string> text);
    void publish(const EffectsPreviewMarker::Update& update);
    void receive(const VST3LiveStatus& status);
    void takeHostChain(const EffectChain& reported);
    void offerClasses(const std::filesystem::path& bundle, const std::vector<VST3Plugin>& plugins, bool showAll);
    void changeChain(std::function<void()> edit);
    // Takes the live host's settings into the chain, then runs `next` with
    // none, or with the failure when the snapshot failed.
    void rememberLiveSettings(const std::shared_ptr<CancelToken>& cancel,
                              std::function<void(std::exception_ptr)> next);
    void saveCatalog();
    void bounceTargetAnswered(const std::optional<std::filesystem::path>& place, bool isFolder,
                              EffectsActivity::Token after, std::optional<std::int64_t> offered);
    void bounceNext(const std::shared_ptr<Running>& run);
    void endBounce(const Running& run);
    std::shared_ptr<CancelToken> newTask();
    // Runs `work` on the pool, then `then` on the queue while the workbench lives.
    void inBackground(std::function<void()> work, std::function<void(EffectsWorkbench&, std::exception_ptr)> then);

    MainQueue& queue_;
    Preferences& preferences_;
    AppPlatform& platform_;
    Parts parts_;
    std::shared_ptr<EffectsRenderer> renderer_;
    std::shared_ptr<VST3LiveClient> live_;
    std::optional<std::filesystem::path> catalogFile_;

    Observed<bool> isOpen_{false};
    Observed<std::vector<std::filesystem::path>> bundles_;
    Observed<PluginCatalog> catalog_;
    Observed<EffectChain> chain_;
    Observed<std::vector<SampleRecord>> samples_;
    Observed<std::optional<std::int64_t>> previewID_;
    Observed<bool> enabled_{true};
    Observed<double> tailSeconds_{2.0};
    Observed<std::int64_t> pictureRevision_{0};
    Observed<bool> showAllPlugins_{false};
    Observed<std::optional<std::filesystem::path>> bundleWithoutEffects_;
    Observed<EffectsActivity> activity_;
    Observed<bool> scanning_{false};
    Observed<std::string> progress_;
    Observed<std::optional<std::string>> message_;

    Sinks sinks_;
    Trims trims_;
    std::vector<std::filesystem::path> protectedSources_;
    std::shared_ptr<CancelToken> task_;
    std::shared_ptr<CancelToken> catalogTask_;
    bool receivingSettings_ = false;
    EffectsPreviewMarker marker_;
    std::vector<TaskHandle> background_;
};

}  // namespace velk
