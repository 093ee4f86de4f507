#include "TestSupport/FileOpens.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace velk::test {

FileOpens::FileOpens(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // The kernel merges an event with the one queued just before when they
    // are the same, so reads and closes are watched too: two opens of one
    // file never sit side by side and each is counted.
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE) < 0) {
        throw std::runtime_error("cannot watch " + folder.string());
    }
}

FileOpens::~FileOpens() {
    if (fd_ >= 0) ::close(fd_);
}

int FileOpens::take(const std::string& name) {
    int count = 0;
    alignas(inotify_event) std::array<char, 64 * 1024> events;
    for (;;) {
        const ssize_t got = ::read(fd_, events.data(), events.size());
        if (got <= 0) break;  // EAGAIN: nothing more is queued
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, events.data() + at, sizeof event);
            const char* eventName = events.data() + at + sizeof(inotify_event);
            if ((event.mask & IN_OPEN) && event.len > 0 && name == eventName) ++count;
            at += ssize_t(sizeof(inotify_event) + event.len);
        }
    }
    return count;
}

}  // namespace velk::test
