// The host's posix-fd and timer support for CLAP guis, served by the main
// loop the window host installs, and main-thread callbacks posted through it.
#include <algorithm>
#include <mutex>
#include <set>

#include "Bridge/ClapRecords.hpp"
#include "Bridge/MainLoop.hpp"

namespace clapbridge {

namespace {

using Registrations = std::vector<std::unique_ptr<LoopRegistration>>;

Effect& loopEffectOf(const clap_host_t* host) { return *static_cast<Effect*>(host->host_data); }

template <class Extension>
const Extension* loopPluginExtension(const Effect& effect, const char* id) {
    // Looked up at each event and not kept; a missing plug-in or get_extension gives null, and the
    // callers then drop the event.
    const clap_plugin_t* plugin = effect.plugin;
    return plugin && plugin->get_extension ? static_cast<const Extension*>(plugin->get_extension(plugin, id))
                                           : nullptr;
}

// Translated bit by bit so that neither side depends on the other's numbering; bits without a
// counterpart are dropped. clapFlags is the inverse.
std::int32_t loopEvents(clap_posix_fd_flags_t flags) {
    return (flags & CLAP_POSIX_FD_READ ? VELK_VST3_FD_READ : 0) | (flags & CLAP_POSIX_FD_WRITE ? VELK_VST3_FD_WRITE : 0) |
           (flags & CLAP_POSIX_FD_ERROR ? VELK_VST3_FD_ERROR : 0);
}

clap_posix_fd_flags_t clapFlags(std::int32_t events) {
    clap_posix_fd_flags_t flags = 0;
    if (events & VELK_VST3_FD_READ) flags |= CLAP_POSIX_FD_READ;
    if (events & VELK_VST3_FD_WRITE) flags |= CLAP_POSIX_FD_WRITE;
    if (events & VELK_VST3_FD_ERROR) flags |= CLAP_POSIX_FD_ERROR;
    return flags;
}

// The cookie is the registration passed to watch, so the watch has to end before that record is
// freed. The plug-in may unregister this descriptor inside on_fd, which frees the record, so
// nothing may read the registration after the call.
void descriptorReady(void* cookie, int fd, std::int32_t events) {
    const Effect& effect = *static_cast<LoopRegistration*>(cookie)->effect;
    if (const auto* support = loopPluginExtension<clap_plugin_posix_fd_support_t>(effect, CLAP_EXT_POSIX_FD_SUPPORT))
        support->on_fd(effect.plugin, fd, clapFlags(events));
}

// As in descriptorReady, on_timer may end its own timer and free the registration; the key is
// passed by value and nothing is read afterwards.
void timerFired(void* cookie) {
    const LoopRegistration& registration = *static_cast<LoopRegistration*>(cookie);
    if (const auto* support =
                loopPluginExtension<clap_plugin_timer_support_t>(*registration.effect, CLAP_EXT_TIMER_SUPPORT))
        support->on_timer(registration.effect->plugin, registration.key);
}

Registrations::iterator registrationOf(Registrations& registrations, std::uint32_t key) {
    return std::find_if(registrations.begin(), registrations.end(),
                        [key](const auto& registration) { return registration->key == key; });
}

bool hostUnregisterFd(const clap_host_t* host, int fd) {
    const velk_vst3_main_loop* loop = VelkHost::mainLoop();
    Registrations& descriptors = loopEffectOf(host).descriptors;
    // A negative fd turns into a large key here (-1 becomes 4294967295), but the test below
    // refuses it before the result is used.
    const auto found = registrationOf(descriptors, static_cast<std::uint32_t>(fd));
    if (!loop || fd < 0 || found == descriptors.end()) return false;
    // Taken out of the vector before the erase, so the handle can still be read and the loop's
    // cookie stays allocated until unwatch has returned.
    const std::unique_ptr<LoopRegistration> ended = std::move(*found);
    descriptors.erase(found);
    loop->unwatch(loop->context, ended->handle);
    return true;
}

bool hostRegisterFd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) {
    const velk_vst3_main_loop* loop = VelkHost::mainLoop();
    Effect& effect = loopEffectOf(host);
    // One registration per descriptor: a second is refused until the first ends, which keeps the
    // lookup by key unambiguous.
    if (!loop || fd < 0 || registrationOf(effect.descriptors, static_cast<std::uint32_t>(fd)) != effect.descriptors.end())
        return false;
    // Allocated on its own because the loop keeps its address as the cookie; an element stored
    // directly in the vector would move when the vector grows.
    auto registration = std::make_unique<LoopRegistration>(LoopRegistration{&effect, static_cast<std::uint32_t>(fd)});
    registration->handle = loop->watch(loop->context, fd, loopEvents(flags), descriptorReady, registration.get());
    // A null handle means the loop refused. The record is not in the list yet, so leaving here
    // frees it and needs no other undoing.
    if (!registration->handle) return false;
    effect.descriptors.push_back(std::move(registration));
    return true;
}

bool hostModifyFd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) {
    // The && stops at a descriptor that was never registered, so modifying cannot add one. A
    // registered one gets a fresh record and handle.
    return hostUnregisterFd(host, fd) && hostRegisterFd(host, fd, flags);
}

constexpr clap_host_posix_fd_support_t hostPosixFd{hostRegisterFd, hostModifyFd, hostUnregisterFd};

bool hostRegisterTimer(const clap_host_t* host, std::uint32_t milliseconds, clap_id* id) {
    const velk_vst3_main_loop* loop = VelkHost::mainLoop();
    Effect& effect = loopEffectOf(host);
    if (!loop || !id) return false;
    auto registration = std::make_unique<LoopRegistration>(LoopRegistration{&effect, effect.nextTimer});
    // A period of 0 is raised to 1, so the loop is never asked for a timer without an interval.
    registration->handle =
            loop->start_timer(loop->context, std::max<std::uint32_t>(milliseconds, 1), timerFired, registration.get());
    // On failure neither *id nor nextTimer changes. Successful timers get 1, 2, 3 and so on, and
    // ending one does not give its number back.
    if (!registration->handle) return false;
    *id = effect.nextTimer++;
    effect.timers.push_back(std::move(registration));
    return true;
}

bool hostUnregisterTimer(const clap_host_t* host, clap_id id) {
    const velk_vst3_main_loop* loop = VelkHost::mainLoop();
    Registrations& timers = loopEffectOf(host).timers;
    const auto found = registrationOf(timers, id);
    if (!loop || found == timers.end()) return false;
    // Same order as in hostUnregisterFd: the record must outlive stop_timer, since the loop holds
    // its address.
    const std::unique_ptr<LoopRegistration> ended = std::move(*found);
    timers.erase(found);
    loop->stop_timer(loop->context, ended->handle);
    return true;
}

constexpr clap_host_timer_support_t hostTimers{hostRegisterTimer, hostUnregisterTimer};

// Posted work names its effect; it runs only while the effect lives, which
// the main thread, where effects are destroyed, can tell.
struct LiveEffects {
    // Guards only the set. It is not held while plug-in or loop code runs, so that code may create
    // effects or post work without a deadlock.
    std::mutex lock;
    std::set<const Effect*> effects;
};

LiveEffects& liveEffects() {
    static LiveEffects live;
    return live;
}

// Compares addresses and never follows the pointer, so it may be asked about an effect that is
// already destroyed.
bool effectLives(const Effect* effect) {
    LiveEffects& live = liveEffects();
    const std::lock_guard<std::mutex> hold(live.lock);
    return live.effects.contains(effect);
}

void runPostedCallback(void* cookie) {
    auto* effect = static_cast<Effect*>(cookie);
    // The order matters: effect->plugin may be read only after effectLives has found the address.
    if (effectLives(effect) && effect->plugin) runRequestedCallback(*effect);
}

}  // namespace

const void* mainLoopExtension(std::string_view id) {
    // Asked at every query, so the answer follows whether a loop is installed at that moment.
    if (!VelkHost::mainLoop()) return nullptr;
    if (id == CLAP_EXT_POSIX_FD_SUPPORT) return &hostPosixFd;
    if (id == CLAP_EXT_TIMER_SUPPORT) return &hostTimers;
    return nullptr;
}

void requestMainThreadCallback(Effect& effect) {
    // Set before posting, since the loop may run the callback at once on another thread and would
    // find nothing requested. If several are posted, the first to run clears the flag and the
    // others do nothing. Without a loop, the flag waits for another caller of
    // runRequestedCallback.
    effect.callbackRequested = true;
    if (const velk_vst3_main_loop* loop = VelkHost::mainLoop()) loop->post(loop->context, runPostedCallback, &effect);
}

void mainLoopEffectMade(Effect& effect) {
    LiveEffects& live = liveEffects();
    const std::lock_guard<std::mutex> hold(live.lock);
    live.effects.insert(&effect);
}

// Must run before the effect's memory is freed. The effect leaves the live set first, so callbacks
// already posted are refused; then the loop's handles are ended, and only then are the records
// freed that the loop held as cookies. The inner block releases the lock before any call into the
// loop.
void mainLoopEffectGone(Effect& effect) {
    {
        LiveEffects& live = liveEffects();
        const std::lock_guard<std::mutex> hold(live.lock);
        live.effects.erase(&effect);
    }
    const velk_vst3_main_loop* loop = VelkHost::mainLoop();
    for (const auto& registration : effect.descriptors)
        if (loop) loop->unwatch(loop->context, registration->handle);
    for (const auto& registration : effect.timers)
        if (loop) loop->stop_timer(loop->context, registration->handle);
    effect.descriptors.clear();
    effect.timers.clear();
}

}  // namespace clapbridge
