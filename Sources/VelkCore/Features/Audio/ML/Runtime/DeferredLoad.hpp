#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"

namespace velk {

enum class LoadState : std::uint8_t { waiting, loading, ready, failed };
// Whether a ready value may be let go, to be loaded again at the next use.
enum class Reload : std::uint8_t { never, afterRelease };

// A model made at its first use, by one caller while the others wait; its
// failure kept and given again; its state readable from any thread without
// waiting for a load that runs (the window asks whether a model is ready
// while a search thread loads it).
//
// The load's lock is held only while the loader runs (and by release()); the
// state is one atomic, stored with release once the value or the failure is
// written and read with acquire. A ready value of the `never` kind never
// changes, so it is read without any lock; the `afterRelease` kind copies it
// under a lock of its own that is never held across a load. A failure is
// final: nothing loads again after it.
//
// `LoadLock` is the load's lock (any lockable); tests give one that tells
// when a caller waits on it, so they know a call began during a load.
template <class T, Reload reload = Reload::never, class LoadLock = std::mutex>
class DeferredLoad {
public:
    // Throws ModelLoadError; any other std::exception is kept as
    // ModelLoadError::failed(what()), a null result as
    // ModelLoadError::failed("the model could not be loaded").
    using Loader = std::function<std::shared_ptr<T>()>;

    explicit DeferredLoad(Loader loader) : loader_(std::move(loader)) {}
    // Settled from the start: ready with `value`, or failed when it is null.
    static DeferredLoad made(std::shared_ptr<T> value) { return DeferredLoad(Made{}, std::move(value)); }

    DeferredLoad(const DeferredLoad&) = delete;
    DeferredLoad& operator=(const DeferredLoad&) = delete;

    // The value, made first on this thread if nobody has; callers meanwhile
    // wait for that one load. Throws the kept ModelLoadError on this and
    // every later call.
    std::shared_ptr<T> get() const {
        switch (state_.load(std::memory_order_acquire)) {
        case LoadState::ready:
            // Null only when a release came in between: then load again.
            if (auto ready = value()) return ready;
            break;
        case LoadState::failed:
            throw *failure_;
        default:
            break;
        }
        std::lock_guard guard(load_);
        switch (state_.load(std::memory_order_relaxed)) {
        case LoadState::ready:
            return value();
        case LoadState::failed:
            throw *failure_;
        default:
            break;
        }
        state_.store(LoadState::loading, std::memory_order_release);
        std::shared_ptr<T> made;
        try {
            made = loader_();
            if (!made) throw ModelLoadError::failed(couldNotLoad);
        } catch (const ModelLoadError& error) {
            fail(error);
        } catch (const std::exception& error) {
            fail(ModelLoadError::failed(error.what()));
        } catch (...) {
            // Nothing to keep or to say: the next caller tries again.
            state_.store(LoadState::waiting, std::memory_order_release);
            throw;
        }
        {
            std::lock_guard hold(valueLock_);
            value_ = made;
        }
        if constexpr (reload == Reload::never) loader_ = nullptr;
        state_.store(LoadState::ready, std::memory_order_release);
        return made;
    }

    // Never waits: the value when ready, else null.
    std::shared_ptr<T> ifReady() const {
        if (state_.load(std::memory_order_acquire) != LoadState::ready) return nullptr;
        return value();
    }

    // One atomic read (acquire); never takes the load's lock.
    LoadState state() const { return state_.load(std::memory_order_acquire); }
    // Ready or failed.
    bool settled() const {
        const LoadState now = state();
        return now == LoadState::ready || now == LoadState::failed;
    }
    // The kept failure, or null. Written before `failed` is published and
    // never changed after, so it is read without the lock.
    const ModelLoadError* failure() const {
        return state() == LoadState::failed ? &*failure_ : nullptr;
    }

    // Lets a ready value go (the state goes back to waiting): the next get()
    // loads again, and whoever holds a shared_ptr to the old one keeps it.
    // Waits for a load that runs; false unless the value was ready.
    bool release()
        requires(reload == Reload::afterRelease)
    {
        std::lock_guard guard(load_);
        if (state_.load(std::memory_order_relaxed) != LoadState::ready) return false;
        state_.store(LoadState::waiting, std::memory_order_release);
        std::shared_ptr<T> gone;
        {
            std::lock_guard hold(valueLock_);
            gone.swap(value_);
        }
        // Freed here, before the next load can start.
        gone.reset();
        return true;
    }

private:
    struct Made {};
    static constexpr const char* couldNotLoad = "the model could not be loaded";

    DeferredLoad(Made, std::shared_ptr<T> value) : value_(std::move(value)) {
        if (value_) {
            state_.store(LoadState::ready, std::memory_order_relaxed);
        } else {
            failure_ = ModelLoadError::failed(couldNotLoad);
            state_.store(LoadState::failed, std::memory_order_relaxed);
        }
    }

    [[noreturn]] void fail(const ModelLoadError& error) const {
        failure_ = error;
        loader_ = nullptr;
        state_.store(LoadState::failed, std::memory_order_release);
        throw error;
    }

    std::shared_ptr<T> value() const {
        if constexpr (reload == Reload::never) {
            return value_;
        } else {
            std::lock_guard hold(valueLock_);
            return value_;
        }
    }

    mutable LoadLock load_;
    mutable Loader loader_;
    // Guards value_ for the `afterRelease` kind only: held for a copy, never
    // across a load.
    mutable std::mutex valueLock_;
    mutable std::shared_ptr<T> value_;
    mutable std::optional<ModelLoadError> failure_;
    mutable std::atomic<LoadState> state_{LoadState::waiting};
};

}  // namespace velk
