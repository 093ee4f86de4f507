/*
 * Waits on one background thread for the mount table or a block device to change, and calls the
 * handler from that thread. The constructor opens the descriptors first and starts the thread
 * last; the loop then polls the mount table, an eventfd that ends it, and the udev monitor if
 * there is one. The destructor writes to the eventfd and joins before it closes anything, so the
 * loop does not poll a closed descriptor.
 */
#include "VelkCore/Features/Devices/Volumes/MountWatcher.hpp"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

MountWatcher::MountWatcher(std::function<void()> volumesChanged, std::filesystem::path mountTable)
    : volumesChanged_(std::move(volumesChanged)) {
    tableFd_ = ::open(mountTable.c_str(), O_RDONLY | O_CLOEXEC);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without both descriptors no thread starts. Setting tableFd_ to -1 makes isWatching() false,
    // while a stopFd_ that did open is left for the destructor to close.
    if (tableFd_ < 0 || stopFd_ < 0) {
        if (tableFd_ >= 0) ::close(tableFd_);
        tableFd_ = -1;
        return;
    }
    listenToBlockDevices();
    thread_ = std::thread([this] { run(); });
}

void MountWatcher::listenToBlockDevices() {
    udev_ = ::udev_new();
    if (!udev_) return;
    monitor_ = ::udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ && ::udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", nullptr) >= 0 &&
        ::udev_monitor_enable_receiving(monitor_) >= 0)
        return;
    // Without udev (a container) only the mount table is watched.
    if (monitor_) ::udev_monitor_unref(monitor_);
    monitor_ = nullptr;
}

bool MountWatcher::blockDeviceChanged() {
    ::udev_device* device = ::udev_monitor_receive_device(monitor_);
    if (!device) return false;
    const char* action = ::udev_device_get_action(device);
    // The action text belongs to the device, so it is compared before the unref.
    const bool changed = action && std::string_view(action) == "change";
    ::udev_device_unref(device);
    return changed;
}

MountWatcher::~MountWatcher() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (tableFd_ >= 0) ::close(tableFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
    if (monitor_) ::udev_monitor_unref(monitor_);
    if (udev_) ::udev_unref(udev_);
}

void MountWatcher::run() {
    for (;;) {
        // poll skips an entry with a negative descriptor and leaves its revents at 0, so without a
        // monitor the third entry stays silent.
        pollfd fds[3] = {{tableFd_, POLLPRI | POLLERR, 0},
                         {stopFd_, POLLIN, 0},
                         {monitor_ ? ::udev_monitor_get_fd(monitor_) : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 3, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop signal is looked at first: a change that arrives together with it is dropped,
        // and the handler is not called again during destruction.
        if (fds[1].revents != 0) return;
        // The kernel marks the table changed until the next poll sees it, so
        // each mount or unmount wakes this loop once.
        const bool tableChanged = (fds[0].revents & (POLLPRI | POLLERR)) != 0;
        const bool deviceChanged = (fds[2].revents & POLLIN) != 0 && blockDeviceChanged();
        if (tableChanged || deviceChanged) {
            // An exception that left the thread function would terminate the process; a logged one
            // lets the watching go on.
            try {
                volumesChanged_();
            } catch (const std::exception& error) {
                Log::errors().error("The volume change handler failed: " + technicalDescription(error));
            }
        }
    }
}

}  // namespace velk
