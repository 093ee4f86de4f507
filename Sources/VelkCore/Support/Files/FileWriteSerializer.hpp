#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace velk {

// Writers of one file take turns, in the order they asked; writers of
// different files never wait for each other. Two spellings of one file (a
// symbolic link, a trailing "/") share a turn. Turns are not re-entrant.
class FileWriteSerializer {
public:
    // A held turn; giving it up (destruction or release()) hands the turn to
    // the oldest waiter. Move-only.
    class Turn {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), key_(std::move(other.key_)) {}
        Turn& operator=(Turn&& other) noexcept {
            if (this != &other) {
                release();
                owner_ = std::exchange(other.owner_, nullptr);
                key_ = std::move(other.key_);
            }
            return *this;
        }
        ~Turn() { release(); }
        void release() {
            if (auto* owner = std::exchange(owner_, nullptr)) owner->release(key_);
        }
        // Its serializer is gone: there is no one left to hand the turn to.
        void abandon() { owner_ = nullptr; }

    private:
        friend class FileWriteSerializer;
        Turn(FileWriteSerializer* owner, std::string key) : owner_(owner), key_(std::move(key)) {}
        FileWriteSerializer* owner_ = nullptr;
        std::string key_;
    };

    // The process-wide instance.
    static FileWriteSerializer& shared();
    static FileWriteSerializer& sharedSerializer() { return shared(); }

    FileWriteSerializer() = default;
    FileWriteSerializer(const FileWriteSerializer&) = delete;
    FileWriteSerializer& operator=(const FileWriteSerializer&) = delete;

    // Blocks the calling thread until the file's turn is granted, runs `body`,
    // gives the turn up (also when `body` throws) and returns its value.
    template <class F>
    decltype(auto) withLock(const std::filesystem::path& file, F&& body) {
        Turn turn = acquire(pathKey(file));
        return std::forward<F>(body)();
    }

    // The waiting form for work that must not block a thread: `granted` runs
    // with the turn once it is this caller's, either at once on this thread or
    // on the thread that gave the turn up. It should hand its work on to a
    // queue (keeping the Turn with it) and return quickly.
    void whenTurn(const std::filesystem::path& file, std::function<void(Turn)> granted);

    // The file's key: absolute, symbolic links resolved, no trailing "/".
    static std::string pathKey(const std::filesystem::path& file);

    // True when no file is held or waited for.
    bool isIdle();
    // Callers waiting for the file's turn.
    std::size_t waiting(const std::filesystem::path& file);

private:
    struct Waiter;
    Turn acquire(const std::string& key);
    // With lock_ held: true when the turn is granted now, else queues `waiter`.
    bool take(const std::string& key, const std::shared_ptr<Waiter>& waiter);
    void release(const std::string& key);

    std::mutex lock_;
    std::unordered_set<std::string> owners_;
    std::unordered_map<std::string, std::deque<std::shared_ptr<Waiter>>> queues_;
};

}  // namespace velk
