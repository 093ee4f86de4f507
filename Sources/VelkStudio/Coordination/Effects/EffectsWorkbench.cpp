/*
 * Keeps the observed effect chain, the live plug-in session and the editor picture in step with
 * one another. Adding, removing or moving an effect first claims the activity, takes a new cancel
 * token and pulls the live host's settings into the chain; then setChain updates or restarts the
 * session. Slow reads and slot making go through inBackground, which brings their results back to
 * the main queue, where loads, edits and scans check their token before they touch state.
 * Catalogue scans hold a token of their own, so cancelling an effect load leaves a running scan
 * alone. Reports from the host come in through receive and are stored without being sent back.
 */
#include "VelkStudio/Coordination/Effects/EffectsWorkbench.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <utility>

#include "VelkCore/Features/Music/Effects/EffectBounce.hpp"
#include "VelkCore/Features/Music/Effects/Catalog/PluginCatalogScan.hpp"
#include "VelkCore/Features/Music/Effects/PluginKind.hpp"
#include "VelkCore/Features/Music/Effects/Catalog/VST3Discovery.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveClient.hpp"
#include "VelkCore/Features/Music/Effects/VST3PluginReading.hpp"
#include "VelkCore/Storage/Documents/DocumentStore.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Effects/EffectsWorkbenchFailures.hpp"

namespace velk {

namespace {

using CatalogFile = PluginCatalogStore<PluginCatalog>;

// Order and length count, settings do not: [a, b] matches [a, b] with other settings, but neither
// [b, a] nor [a]. The four-iterator form of std::equal returns false for unequal lengths, so
// callers may index both chains alike after a true answer.
bool sameSlotIDs(const EffectChain& a, const EffectChain& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const EffectSlot& x, const EffectSlot& y) { return x.id == y.id; });
}

// Runs on pool threads, so it works only on its arguments and never on the workbench. Without a
// file it does nothing.
void saveCatalogQuietly(const std::optional<std::filesystem::path>& file, const PluginCatalog& catalog) {
    if (!file) return;
    try {
        CatalogFile{*file}.save(catalog);
    } catch (const Error&) {
        // A catalogue that cannot be saved is read again next time.
    }
}

}  // namespace

// The constructor is private, so std::make_shared cannot reach it. The object has to be owned by a
// shared_ptr from the start, because the callbacks below rely on weak_from_this.
std::shared_ptr<EffectsWorkbench> EffectsWorkbench::make(MainQueue& queue, Preferences& preferences,
                                                         AppPlatform& platform, Parts parts) {
    return std::shared_ptr<EffectsWorkbench>(new EffectsWorkbench(queue, preferences, platform, std::move(parts)));
}

// Each part left empty gets its default on its own, so a caller may replace just one, such as the
// clock, and keep the rest. After this the four functions can be called without a check.
EffectsWorkbench::EffectsWorkbench(MainQueue& queue, Preferences& preferences, AppPlatform& platform, Parts parts)
    : queue_(queue), preferences_(preferences), platform_(platform), parts_(std::move(parts)) {
    if (!parts_.readPlugins) {
        parts_.readPlugins = [](const std::filesystem::path& bundle, const CancelToken* cancel) {
            return VST3PluginReading::plugins(bundle, cancel);
        };
    }
    if (!parts_.makeSlot) {
        parts_.makeSlot = [](const VST3Plugin& plugin, const CancelToken* cancel) {
            return VST3PluginReading::makeSlot(plugin, cancel);
        };
    }
    if (!parts_.write) {
        parts_.write = [](const BounceWrite& job, const CancelToken* cancel) {
            EffectBounce::write(job.source, job.trim, job.chain, job.destination, job.tailSeconds,
                                job.protectedSources, cancel);
        };
    }
    if (!parts_.clock) {
        parts_.clock = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    }
    renderer_ = parts_.renderer ? parts_.renderer : std::make_shared<LiveEffectsRenderer>();
    live_ = parts_.live ? parts_.live : VST3LiveClient::make(queue_);
    // A path given by the caller wins over the default one. If the default cannot be found,
    // catalogFile_ stays empty, and loading and saving are skipped wherever it is tested.
    if (parts_.catalogFile) {
        catalogFile_ = parts_.catalogFile;
    } else {
        try {
            catalogFile_ = CatalogFile::defaultURL();
        } catch (const Error&) {
            // Without a data folder the catalogue is neither loaded nor saved.
        }
    }
    showAllPlugins_.set(preferences_.boolValue(showAllKey).value_or(false));
}

// Cancelling comes before waiting, so that jobs watching their token can stop early instead of
// holding up the destructor. Completions already posted to the queue find their weak pointer
// expired and do nothing.
EffectsWorkbench::~EffectsWorkbench() {
    if (task_) task_->cancel();
    if (catalogTask_) catalogTask_->cancel();
    for (const TaskHandle& handle : background_) handle.wait();
}

// ---- Observed state -----------------------------------------------------

EffectsControls::Activity EffectsWorkbench::activity() const {
    // Indexed by the position of the phase, so the entries must stay in the same order as the
    // phases of EffectsActivity, and a new phase needs an entry here.
    static constexpr Activity byPhase[] = {Activity::idle, Activity::loadingEffect, Activity::changingChain,
                                           Activity::choosingBounceTarget, Activity::bouncing};
    return byPhase[activity_.get().phase().index()];
}

bool EffectsWorkbench::hasActiveChain() const { return isOpen_.get() && enabled_.get() && !chain_.get().empty(); }

bool EffectsWorkbench::isLive() const { return live_->isLive(); }

void EffectsWorkbench::setChain(EffectChain chain) { assignChain(std::move(chain), false); }

void EffectsWorkbench::assignChain(EffectChain chain, bool fromHost) {
    // A copy, since synchronizeChain must compare the old chain with the new one after chain_ has
    // been overwritten. The comparison below also has to come before the move.
    EffectChain old = chain_.untracked();
    const bool changed = old != chain;
    receivingSettings_ = fromHost;
    chain_.set(std::move(chain));
    receivingSettings_ = false;
    // Settings that came from the host are not sent back to it. A chain set from this side is
    // synchronized even when it equals the old one; only the picture depends on a real change.
    if (!fromHost) synchronizeChain(old);
    if (changed) pictureChanged();
}

void EffectsWorkbench::setEnabled(bool enabled) {
    const bool changed = enabled_.set(enabled);
    // Runs on each call that disables, even when the value was already false. The live session
    // itself stays open, so enabling again needs no restart.
    if (!enabled) stopPreview();
    if (changed) pictureChanged();
}

void EffectsWorkbench::setTailSeconds(double seconds) {
    if (tailSeconds_.set(seconds)) pictureChanged();
}

void EffectsWorkbench::setShowAllPlugins(bool showAll) {
    // An unchanged value writes no preference and leaves bundleWithoutEffects_ as it is, which is
    // why showAllInBundle clears that field itself.
    if (!showAllPlugins_.set(showAll)) return;
    preferences_.set(showAllKey, showAll);
    if (showAll) bundleWithoutEffects_.set(std::nullopt);
}

void EffectsWorkbench::setProgress(std::string text) {
    progress_.set(text);
    // Empty text only clears the observed progress; the status sink hears of real sentences alone.
    if (!text.empty() && sinks_.status) sinks_.status(text);
}

void EffectsWorkbench::setMessage(std::optional<std::string> text) {
    message_.set(text);
    if (text && sinks_.error) sinks_.error(*text);
}

void EffectsWorkbench::pictureChanged() {
    // The value is just a counter: each step up tells observers that the picture is out of date,
    // whether the chain, the enabled state or the tail length changed.
    pictureRevision_.set(pictureRevision_.untracked() + 1);
    if (sinks_.picture) sinks_.picture();
}

// ---- Background work ----------------------------------------------------

std::shared_ptr<CancelToken> EffectsWorkbench::newTask() {
    // Callbacks of the former task hold their own pointer to its token, so they still see the
    // cancellation after task_ has moved on to the new one.
    if (task_) task_->cancel();
    task_ = CancelToken::make();
    return task_;
}

void EffectsWorkbench::inBackground(std::function<void()> work,
                                    std::function<void(EffectsWorkbench&, std::exception_ptr)> then) {
    // Finished handles are dropped at each new job, so the list does not grow without end. The
    // unfinished ones must stay, because the destructor waits for them.
    std::erase_if(background_, [](const TaskHandle& handle) { return handle.isFinished(); });
    MainQueue& queue = queue_;
    // A weak pointer, so that a running job does not keep the workbench alive. The queue is
    // captured by reference and must outlive the job.
    std::weak_ptr<EffectsWorkbench> weak = weak_from_this();
    background_.push_back(TaskHandle::run([&queue, weak, work = std::move(work),
                                           then = std::move(then)](const TaskHandle&) mutable {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            // Whatever `work` throws travels to the queue as a pointer and reaches `then`; after a
            // success the pointer is null.
            failure = std::current_exception();
        }
        queue.post([weak, then = std::move(then), failure] {
            if (const auto self = weak.lock()) then(*self, failure);
        });
    }));
}

// ---- The drawer ---------------------------------------------------------

void EffectsWorkbench::refresh(const std::vector<SampleRecord>& samples, const Trims& trims,
                               const ProtectedSources& sources) {
    samples_.set(samples);
    trims_ = trims;
    // Empty sources mean no news: the paths from an earlier call stay protected.
    if (sources) protectedSources_ = *sources;
    // Each refresh puts the preview back on the first sample, or on none when the list is empty.
    previewID_.set(samples.empty() ? std::nullopt : std::optional(samples.front().id));
}

void EffectsWorkbench::open(const std::vector<SampleRecord>& samples, const Trims& trims,
                            const ProtectedSources& sources) {
    isOpen_.set(true);
    refresh(samples, trims, sources);
    setMessage(std::nullopt);
    // The folders are read here only while no bundles are known and no scan is under way, so
    // reopening the drawer normally keeps the catalogue. Passing false starts that scan from an
    // empty catalogue rather than the saved one.
    if (bundles_.untracked().empty() && !scanning_.untracked() && !isSnapshotOrPerfRun()) readCatalog(false);
    prepareLive();
}

// Works in two background stages: the first lists the bundles and publishes them, the second reads
// their classes and publishes the catalogue. A new call cancels the scan before it, and scanning_
// stays true until the latest one ends.
void EffectsWorkbench::readCatalog(bool reusingSaved) {
    if (catalogTask_) catalogTask_->cancel();
    scanning_.set(true);
    catalog_.set(PluginCatalog{});
    bundleWithoutEffects_.set(std::nullopt);
    PluginCatalog start = reusingSaved && catalogFile_ ? CatalogFile{*catalogFile_}.load() : PluginCatalog{};
    auto token = CancelToken::make();
    catalogTask_ = token;
    const std::vector<std::filesystem::path> folders =
            parts_.pluginFolders ? *parts_.pluginFolders : VST3Discovery::defaultLocations();
    // Shared by the pool job, which fills it, and the completion, which reads it. The completion
    // is posted only after the job is done, so the two never use it at the same time.
    auto found = std::make_shared<std::vector<std::filesystem::path>>();
    inBackground([folders, found] { *found = VST3Discovery::bundles(folders); },
                 [token, found, start = std::move(start)](EffectsWorkbench& self, std::exception_ptr) {
                     // A cancelled scan leaves scanning_ alone, since the scan that replaced it
                     // still needs it set. A failed listing is not reported: the list stays empty
                     // and the scan goes on with no bundles.
                     if (token->isCancelled()) return;
                     self.bundles_.set(*found);
                     auto result = std::make_shared<PluginCatalog>();
                     // The reader and the path are copied here on the queue, so the pool job below
                     // never reaches into the workbench.
                     const auto read = self.parts_.readPlugins;
                     const auto file = self.catalogFile_;
                     self.inBackground(
                             [read, file, found, start, result, token] {
                                 const PluginCatalogScan scan(concurrentReads,
                                                              [read, token](const std::filesystem::path& bundle) {
                                                                  return read(bundle, token.get());
                                                              });
                                 *result = scan.run(
                                         *found, start, {},
                                         [file](const PluginCatalog& catalog) { saveCatalogQuietly(file, catalog); },
                                         token.get());
                             },
                             [token, result](EffectsWorkbench& owner, std::exception_ptr) {
                                 // The second test makes sure that only the scan still held in
                                 // catalogTask_ may store its result and clear scanning_.
                                 if (token->isCancelled() || owner.catalogTask_ != token) return;
                                 owner.catalog_.set(std::move(*result));
                                 owner.scanning_.set(false);
                                 owner.catalogTask_.reset();
                             });
                 });
}

void EffectsWorkbench::menuOpening() {
    if (scanning_.untracked() || isSnapshotOrPerfRun()) return;
    const std::vector<std::filesystem::path> folders =
            parts_.pluginFolders ? *parts_.pluginFolders : VST3Discovery::defaultLocations();
    auto found = std::make_shared<std::vector<std::filesystem::path>>();
    inBackground([folders, found] { *found = VST3Discovery::bundles(folders); },
                 [found](EffectsWorkbench& self, std::exception_ptr) {
                     // Tested again because a scan may have begun while the folders were being
                     // listed. The lists are compared in order, so equal lists mean there is
                     // nothing to read.
                     if (self.scanning_.untracked() || *found == self.bundles_.untracked()) return;
                     self.readCatalog(self.catalogFile_.has_value());
                 });
}

void EffectsWorkbench::saveCatalog() {
    if (!catalogFile_) return;
    // The job gets copies of the path and the catalogue, so later changes to catalog_ on the queue
    // cannot disturb the write.
    TaskHandle::run([file = catalogFile_, catalog = catalog_.untracked()](const TaskHandle&) {
        saveCatalogQuietly(file, catalog);
    });
}

void EffectsWorkbench::addBundle(const std::filesystem::path& bundle) {
    // While anything else is under way no token is given and the request is dropped, not queued.
    const auto g = activity_.untracked().isBusy() ? std::nullopt
                                                  : activity_.modify([](EffectsActivity& a) {
                                                        return a.beginLoadingEffect();
                                                    });
    if (!g) return;
    setProgress(loadingEffect);
    setMessage(std::nullopt);
    bundleWithoutEffects_.set(std::nullopt);
    // Taken once at the start, so switching the option during a slow read does not change what
    // this request offers.
    const bool showAll = showAllPlugins_.untracked();
    const auto token = newTask();
    auto finish = [g = *g, token, bundle, showAll](EffectsWorkbench& self, const std::vector<VST3Plugin>& plugins) {
        // The activity must end before offerClasses, which may call add at once, and add turns
        // requests away while the activity is busy.
        self.activity_.modify([g](EffectsActivity& a) { a.finish(g); });
        self.setProgress("");
        self.offerClasses(bundle, plugins, showAll);
    };
    if (const auto* known = catalog_.untracked().classes(bundle)) {
        std::weak_ptr<EffectsWorkbench> weak = weak_from_this();
        // Posted rather than called directly, so the result arrives after addBundle has returned,
        // just as it does for a bundle that must be read. The plug-ins are copied because the
        // catalogue may change before then.
        queue_.post([weak, token, plugins = *known, finish] {
            const auto self = weak.lock();
            if (!self || token->isCancelled()) return;
            finish(*self, plugins);
        });
        return;
    }
    auto plugins = std::make_shared<std::vector<VST3Plugin>>();
    inBackground([read = parts_.readPlugins, bundle, plugins, token] { *plugins = read(bundle, token.get()); },
                 [g = *g, token, bundle, plugins, finish](EffectsWorkbench& self, std::exception_ptr failure) {
                     if (token->isCancelled()) return;
                     if (failure) {
                         const auto sentence = EffectsFailures::sentence(failure);
                         if (!sentence) return;
                         self.activity_.modify([g](EffectsActivity& a) { a.finish(g); });
                         self.setProgress("");
                         self.setMessage(sentence);
                         return;
                     }
                     // Recorded before the classes are offered, so that adding from this bundle
                     // again can use the known classes instead of reading it.
                     self.catalog_.modify([&](PluginCatalog& catalog) { catalog.record(*plugins, bundle); });
                     self.saveCatalog();
                     finish(self, *plugins);
                 });
}

// With one effect and one plug-in of another kind in the bundle, showAll false leaves one offer,
// which is added without a menu; showAll true lists both. With showAll even a single plug-in goes
// through the menu.
void EffectsWorkbench::offerClasses(const std::filesystem::path& bundle, const std::vector<VST3Plugin>& plugins,
                                    bool showAll) {
    std::vector<VST3Plugin> offered;
    for (const VST3Plugin& plugin : plugins) {
        if (showAll || PluginKinds::isEffect(plugin.kind)) offered.push_back(plugin);
    }
    // Tested before `offered`, to tell a bundle with no plug-ins at all, which gets a message,
    // from one that merely has no effects, which is remembered for showAllInBundle.
    if (plugins.empty()) {
        setMessage(noPlugins);
        return;
    }
    if (offered.empty()) {
        bundleWithoutEffects_.set(bundle);
        return;
    }
    if (offered.size() == 1 && !showAll) {
        add(offered.front());
        return;
    }
    std::vector<std::string> titles;
    for (const VST3Plugin& plugin : offered) titles.push_back(showAll ? PluginKinds::menuTitle(plugin.kind, plugin.name) : plugin.name);
    std::weak_ptr<EffectsWorkbench> weak = weak_from_this();
    platform_.popUpMenu(titles, [weak, offered](std::optional<std::size_t> chosen) {
        const auto self = weak.lock();
        // The titles were built in the order of `offered`, so the chosen position picks the
        // plug-in. No choice adds nothing.
        if (self && chosen && *chosen < offered.size()) self->add(offered[*chosen]);
    });
}

void EffectsWorkbench::showAllInBundle() {
    const auto taken = bundleWithoutEffects_.untracked();
    bundleWithoutEffects_.set(std::nullopt);
    // Must come before addBundle, which reads the option when it starts. The path was copied above
    // because this call may clear the field as well.
    setShowAllPlugins(true);
    if (taken) addBundle(*taken);
}

void EffectsWorkbench::add(const VST3Plugin& plugin) {
    const auto g = activity_.untracked().isBusy() ? std::nullopt
                                                  : activity_.modify([](EffectsActivity& a) {
                                                        return a.beginLoadingEffect();
                                                    });
    if (!g) return;
    bundleWithoutEffects_.set(std::nullopt);
    setProgress(loadingEffect);
    setMessage(std::nullopt);
    const auto token = newTask();
    auto failed = [g = *g](EffectsWorkbench& self, const std::exception_ptr& failure) {
        const auto sentence = EffectsFailures::sentence(failure);
        if (!sentence) return;
        self.activity_.modify([g](EffectsActivity& a) { a.finish(g); });
        self.setProgress("");
        self.setMessage(sentence);
    };
    std::weak_ptr<EffectsWorkbench> weak = weak_from_this();
    // Appending a slot changes the list of ids, so setChain will close the live session and start
    // a new one from chain_. Settings changed in the host have to be in chain_ before that, or
    // they would be lost.
    rememberLiveSettings(token, [weak, g = *g, token, plugin, failed](std::exception_ptr failure) {
        const auto self = weak.lock();
        if (!self || token->isCancelled()) return;
        if (failure) {
            failed(*self, failure);
            return;
        }
        auto slot = std::make_shared<EffectSlot>();
        self->inBackground([make = self->parts_.makeSlot, plugin, slot, token] { *slot = make(plugin, token.get()); },
                           [g, token, slot, failed](EffectsWorkbench& owner, std::exception_ptr made) {
                               if (token->isCancelled()) return;
                               if (made) {
                                   failed(owner, made);
                                   return;
                               }
                               owner.activity_.modify([g](EffectsActivity& a) { a.finish(g); });
                               owner.setProgress("");
                               // The chain is read only now, after the host's settings were taken
                               // in and the slot was made, so the longer chain carries those
                               // settings.
                               EffectChain longer = owner.chain_.untracked();
                               longer.push_back(*slot);
                               owner.setChain(std::move(longer));
                           });
    });
}

void EffectsWorkbench::rememberLiveSettings(const std::shared_ptr<CancelToken>& cancel,
                                            std::function<void(std::exception_ptr)> next) {
    std::weak_ptr<EffectsWorkbench> weak = weak_from_this();
    if (!live_->isLive()) {
        // With no session there is nothing to fetch, but `next` is still posted, so it does not
        // run inside the caller.
        queue_.post([next = std::move(next)] { next(nullptr); });
        return;
    }
    live_->snapshot([weak, cancel, next = std::move(next)](VST3LiveClient::SnapshotResult result) {
        const auto self = weak.lock();
        if (!self) return;
        if (const auto* failure = std::get_if<std::exception_ptr>(&result)) {
            next(*failure);
            return;
        }
        // A cancelled request leaves the chain untouched, even though the snapshot itself
        // succeeded.
        if (cancel->isCancelled()) {
            next(std::make_exception_ptr(CancellationError()));
            return;
        }
        // Stored before `next` runs, since the edits that follow start from chain_.
        self->takeHostChain(std::get<EffectChain>(result));
        next(nullptr);
    });
}

void EffectsWorkbench::takeHostChain(const EffectChain& reported) {
    // Drops reports that belong to an earlier chain: if b was just removed and the host still
    // reports [a, b], the chain [a] stays.
    if (!sameSlotIDs(reported, chain_.untracked())) return;
    assignChain(reported, true);
}

void EffectsWorkbench::changeChain(std::function<void()> edit) {
    const auto g = activity_.untracked().isBusy() ? std::nullopt
                                                  : activity_.modify([](EffectsActivity& a) {
                                                        return a.beginChangingChain();
                                                    });
    if (!g) return;
    const auto token = newTask();
    std::weak_ptr<EffectsWorkbench> weak = weak_from_this();
    rememberLiveSettings(token, [weak, g = *g, token, edit = std::move(edit)](std::exception_ptr failure) {
        const auto self = weak.lock();
        if (!self || token->isCancelled()) return;
        if (failure) {
            const auto sentence = EffectsFailures::sentence(failure);
            if (!sentence) return;
            self->activity_.modify([g](EffectsActivity& a) { a.finish(g); });
            self->setMessage(sentence);
            return;
        }
        // `self` keeps the workbench alive during the edit, which removeEffect and moveEffect rely
        // on when they capture a plain `this`. The activity ends only afterwards, so no other
        // change can start in between.
        edit();
        self->activity_.modify([g](EffectsActivity& a) { a.finish(g); });
    });
}

void EffectsWorkbench::removeEffect(const std::string& id) {
    changeChain([this, id] {
        // Read inside the edit, not before changeChain, because the host's settings are merged
        // into chain_ in the meantime.
        EffectChain kept = chain_.untracked();
        std::erase_if(kept, [&](const EffectSlot& slot) { return slot.id == id; });
        setChain(std::move(kept));
    });
}

void EffectsWorkbench::moveEffect(const std::string& id, std::int64_t offset) {
    changeChain([this, id, offset] {
        EffectChain moved = chain_.untracked();
        const auto found = std::find_if(moved.begin(), moved.end(), [&](const EffectSlot& s) { return s.id == id; });
        if (found == moved.end()) return;
        // Signed arithmetic lets a negative offset fall below zero and be caught. In [a, b, c],
        // moving c by 1 gives target 3, which equals the size, so nothing changes.
        const std::int64_t target = (found - moved.begin()) + offset;
        if (target < 0 || target >= static_cast<std::int64_t>(moved.size())) return;
        // Swaps the two slots instead of shifting those between: moving a by 2 in [a, b, c] gives
        // [c, b, a].
        std::swap(*found, moved[static_cast<std::size_t>(target)]);
        setChain(std::move(moved));
    });
}

void EffectsWorkbench::edit(const std::string& id) {
    if (activity_.untracked().isBusy()) return;
    const EffectChain& slots = chain_.untracked();
    if (std::none_of(slots.begin(), slots.end(), [&](const EffectSlot& s) { return s.id == id; })) return;
    // The editor belongs to the live session, so one is started first if none is running.
    prepareLive();
    VST3LiveCommand command(VST3LiveCommand::Operation::edit);
    command.effectID = id;
    send(command);
}

void EffectsWorkbench::closeDrawer() {
    // While the bounce target is being chosen the drawer stays open; cancel refuses in the same
    // state. Otherwise closing stops playback and the editor but leaves the live session running.
    if (activity_.untracked().isChoosingBounceTarget()) return;
    isOpen_.set(false);
    cancel();
    if (live_->isLive()) send(VST3LiveCommand(VST3LiveCommand::Operation::closeEditor));
}

void EffectsWorkbench::cancel() {
    if (activity_.untracked().isChoosingBounceTarget()) return;
    const auto counts = activity_.modify([](EffectsActivity& a) { return a.cancel(); });
    if (task_) task_->cancel();
    task_.reset();
    stopPreview();
    // Set last, so it replaces the progress of the cancelled work. When the activity hands back
    // counts they become a closing sentence; otherwise the progress is cleared.
    setProgress(counts ? EffectsFailures::canceledBounce(counts->first, counts->second) : "");
}

// ---- Live preview -------------------------------------------------------

void EffectsWorkbench::prepareLive() {
    if (chain_.untracked().empty() || live_->isLive()) return;
    std::weak_ptr<EffectsWorkbench> weak = weak_from_this();
    // Installed before start, so that no early status is missed. The pointer is weak because the
    // workbench owns the client, and a strong one would keep both alive for good.
    live_->setStatusHandler([weak](const VST3LiveStatus& status) {
        if (const auto self = weak.lock()) self->receive(status);
    });
    try {
        live_->start(chain_.untracked());
    } catch (const Error& failure) {
        setMessage(failure.what());
    }
}

void EffectsWorkbench::receive(const VST3LiveStatus& status) {
    // The host's settings are taken even while the drawer is closed or effects are off; only the
    // playhead depends on `showing`.
    if (status.chain) takeHostChain(*status.chain);
    const bool showing = isOpen_.untracked() && enabled_.untracked();
    if (showing) {
        publish(marker_.receive(status.sampleID, status.playbackToken, status.duration, status.error,
                                parts_.clock()));
    }
    if (status.error) {
        setMessage(*status.error);
        // While showing, the marker already got the error through its receive call above; when
        // hidden it has to be stopped here.
        if (!showing) marker_.stop();
    }
}

void EffectsWorkbench::publish(const EffectsPreviewMarker::Update& update) {
    if (!sinks_.playback) return;
    // A show without a state reports nothing, and a hide sends a default PlaybackState. Other
    // kinds pass without a call.
    if (update.kind == EffectsPreviewMarker::Update::Kind::show && update.state) sinks_.playback(*update.state);
    if (update.kind == EffectsPreviewMarker::Update::Kind::hide) sinks_.playback(PlaybackState{});
}

// Turns a failed send into a message, so callers need no handler. It does not check for a session:
// callers test isLive or call prepareLive first.
void EffectsWorkbench::send(const VST3LiveCommand& command) {
    try {
        live_->send(command);
    } catch (const Error& failure) {
        setMessage(failure.what());
    }
}

void EffectsWorkbench::stopPreview() {
    // The session stays open, unlike in suspend. Stopped playback is reported even when no session
    // was live.
    if (live_->isLive()) send(VST3LiveCommand(VST3LiveCommand::Operation::stop));
    marker_.stop();
    if (sinks_.playback) sinks_.playback(PlaybackState{});
}

void EffectsWorkbench::suspend() {
    live_->close();
    marker_.stop();
    if (sinks_.playback) sinks_.playback(PlaybackState{});
}

void EffectsWorkbench::setVolume(float volume) {
    if (!live_->isLive()) return;
    VST3LiveCommand command(VST3LiveCommand::Operation::volume);
    command.volume = volume;
    send(command);
}

void EffectsWorkbench::preview() {
    const std::vector<SampleRecord>& held = samples_.untracked();
    if (held.empty()) return;
    const auto id = previewID_.untracked();
    const auto found = std::find_if(held.begin(), held.end(), [&](const SampleRecord& s) { return id && s.id == *id; });
    // Falls back to the first sample when no id is set or the sample with that id is no longer
    // held.
    if (sinks_.preview) sinks_.preview(found != held.end() ? *found : held.front());
}

// Chooses between closing, restarting and updating the session. [a, b] to [b, a] restarts it,
// while a change within b that keeps its id and plug-in sends one update, so playback need not be
// torn down.
void EffectsWorkbench::synchronizeChain(const EffectChain& old) {
    const EffectChain& now = chain_.untracked();
    if (now.empty()) {
        suspend();
        return;
    }
    if (!sameSlotIDs(old, now)) {
        suspend();
        prepareLive();
        return;
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        // The ids matched above, so both chains have the same length and old[i] exists. A slot
        // that kept its id but holds another plug-in still needs a restart.
        if (!(old[i].plugin == now[i].plugin)) {
            suspend();
            prepareLive();
            return;
        }
    }
    prepareLive();
    VST3LiveCommand update(VST3LiveCommand::Operation::update);
    EffectChain plain;
    for (const EffectSlot& slot : now) plain.push_back(slot.withoutState());
    update.chain = std::move(plain);
    send(update);
}

EffectChain EffectsWorkbench::liveSnapshot() {
    // The answer is set by work on the main queue, so waiting here from that queue would block it
    // forever.
    VELK_DEBUG_ASSERT(!queue_.isCurrent());
    // Shared because std::promise cannot be copied, while both callbacks need it and the second
    // may outlive the first.
    auto answer = std::make_shared<std::promise<EffectChain>>();
    std::future<EffectChain> result = answer->get_future();
    std::weak_ptr<EffectsWorkbench> weak = weak_from_this();
    queue_.post([weak, answer] {
        const auto self = weak.lock();
        if (!self) {
            answer->set_exception(std::make_exception_ptr(VST3Error::message(VST3LiveClient::noSettings)));
            return;
        }
        self->live_->snapshot([answer](VST3LiveClient::SnapshotResult snapshot) {
            if (const auto* failure = std::get_if<std::exception_ptr>(&snapshot)) {
                answer->set_exception(*failure);
            } else {
                answer->set_value(std::get<EffectChain>(std::move(snapshot)));
            }
        });
    });
    // Blocks until the snapshot answers, and rethrows here any failure stored in the promise,
    // including the one for a workbench that is already gone.
    return result.get();
}

}  // namespace velk
