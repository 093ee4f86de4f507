#include "VelkCore/Features/Devices/Volumes/MountWatcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <string>

#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

MountWatcher::MountWatcher(std::function<void()> volumesChanged, std::filesystem::path mountTable)
    : volumesChanged_(std::move(volumesChanged)) {
    tableFd_ = ::open(mountTable.c_str(), O_RDONLY | O_CLOEXEC);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (tableFd_ < 0 || stopFd_ < 0) {
        if (tableFd_ >= 0) ::close(tableFd_);
        tableFd_ = -1;
        return;
    }
    thread_ = std::thread([this] { run(); });
}

MountWatcher::~MountWatcher() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (tableFd_ >= 0) ::close(tableFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
}

void MountWatcher::run() {
    for (;;) {
        pollfd fds[2] = {{tableFd_, POLLPRI | POLLERR, 0}, {stopFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        // The kernel marks the table changed until the next poll sees it, so
        // each mount or unmount wakes this loop once.
        if ((fds[0].revents & (POLLPRI | POLLERR)) != 0) {
            try {
                volumesChanged_();
            } catch (const std::exception& error) {
                Log::errors().error("The volume change handler failed: " + technicalDescription(error));
            }
        }
    }
}

}  // namespace velk
