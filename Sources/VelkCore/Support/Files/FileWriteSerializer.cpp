/*
 * Hands out one turn per file key under a single mutex. A caller either finds the key free and
 * becomes its owner, or leaves a waiter in that key's queue: a blocked thread sleeps on the
 * waiter's semaphore, a callback is stored in it. When a turn is released the oldest waiter takes
 * over the key, and only with none left does the key become free. Waiters are woken or called
 * after the mutex is dropped, so a callback can give up its own turn, or ask for another file's,
 * without deadlock.
 */
#include "VelkCore/Support/Files/FileWriteSerializer.hpp"

#include <semaphore>

#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace fs = std::filesystem;

struct FileWriteSerializer::Waiter {
    std::binary_semaphore semaphore{0};     // a blocked thread
    std::function<void(Turn)> granted;      // or a waiting callback
};

FileWriteSerializer& FileWriteSerializer::shared() {
    static FileWriteSerializer instance;
    return instance;
}

std::string FileWriteSerializer::pathKey(const fs::path& file) {
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    if (ec) absolute = file;
    // Works for a file that is not made yet too: the part of the path that exists is resolved and
    // the rest appended, so writers of a new file still meet on one key.
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    return filesystemPath(ec ? absolute.lexically_normal() : resolved);
}

bool FileWriteSerializer::take(const std::string& key, const std::shared_ptr<Waiter>& waiter) {
    if (owners_.contains(key)) {
        queues_[key].push_back(waiter);
        return false;
    }
    owners_.insert(key);
    return true;
}

FileWriteSerializer::Turn FileWriteSerializer::acquire(const std::string& key) {
    auto waiter = std::make_shared<Waiter>();
    bool granted;
    {
        std::lock_guard guard(lock_);
        granted = take(key, waiter);
    }
    // A grant that comes before this line is not lost: the semaphore keeps its count.
    if (!granted) waiter->semaphore.acquire();
    return Turn(this, key);
}

void FileWriteSerializer::whenTurn(const fs::path& file, std::function<void(Turn)> granted) {
    std::string key = pathKey(file);
    auto waiter = std::make_shared<Waiter>();
    waiter->granted = std::move(granted);
    bool now;
    {
        std::lock_guard guard(lock_);
        now = take(key, waiter);
    }
    if (now) waiter->granted(Turn(this, key));
}

void FileWriteSerializer::release(const std::string& key) {
    std::shared_ptr<Waiter> next;
    {
        std::lock_guard guard(lock_);
        auto queue = queues_.find(key);
        if (queue != queues_.end() && !queue->second.empty()) {
            // The key stays owned: the turn passes straight to the waiter.
            next = std::move(queue->second.front());
            queue->second.pop_front();
            // An emptied queue is dropped, or isIdle() would stay false after the last turn is
            // given up.
            if (queue->second.empty()) queues_.erase(queue);
        } else {
            owners_.erase(key);
        }
    }
    if (!next) return;
    if (next->granted) {
        try {
            next->granted(Turn(this, key));
        } catch (const std::exception& error) {
            // The waiter's callback runs on the releasing writer's thread:
            // its own failure, of any kind; its turn was given up as the
            // error left it, and the releasing writer must not fail for it.
            Log::goingPast(Log::storage(), "A waiting file write failed as its turn came", error);
        } catch (...) {
            Log::goingPast(Log::storage(), "A waiting file write failed as its turn came, without a description");
        }
    } else {
        next->semaphore.release();
    }
}

bool FileWriteSerializer::isIdle() {
    std::lock_guard guard(lock_);
    return owners_.empty() && queues_.empty();
}

std::size_t FileWriteSerializer::waiting(const fs::path& file) {
    std::string key = pathKey(file);
    std::lock_guard guard(lock_);
    auto queue = queues_.find(key);
    return queue == queues_.end() ? 0 : queue->second.size();
}

}  // namespace velk
