#pragma once

#include <filesystem>
#include <functional>
#include <thread>

struct udev;
struct udev_monitor;

namespace velk {

// Calls back "volumes changed" from its own thread each time the kernel
// signals a mount or unmount in the mount table, and each time udev reports
// a "change" of a block device (a volume's label rewritten keeps its mount).
// Stops and joins on destruction; the callback must not destroy the watcher.
class MountWatcher {
public:
    explicit MountWatcher(std::function<void()> volumesChanged,
                          std::filesystem::path mountTable = "/proc/self/mountinfo");
    ~MountWatcher();
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;

    // False when the table could not be opened: nothing will be reported.
    bool isWatching() const { return tableFd_ >= 0; }

private:
    void run();
    // The udev "change" events of block devices, when udev can be heard.
    void listenToBlockDevices();
    bool blockDeviceChanged();

    std::function<void()> volumesChanged_;
    int tableFd_ = -1;
    int stopFd_ = -1;
    ::udev* udev_ = nullptr;
    ::udev_monitor* monitor_ = nullptr;
    std::thread thread_;
};

}  // namespace velk
