#pragma once

// A folder mounted read-only over itself (or seen read-only at another path)
// for the object's lifetime: unlike removed write permissions, a read-only
// mount stops root as well (CI runs the tests as root).

#include <sys/mount.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace velk::test {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::filesystem::path& folder) : ReadOnlyFolder(folder, folder) {}
    // `source` as it is, read-only at `at` (an empty folder, made here).
    ReadOnlyFolder(const std::filesystem::path& source, std::filesystem::path at) : folder_(std::move(at)) {
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        if (::mount(source.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
        bound_ = true;
        mounted_ = ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyFolder() {
        if (bound_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False where this process may not mount (the test then skips).
    bool mounted() const { return mounted_; }
    static constexpr const char* cannotMount = "this test needs to mount a folder read-only (as root, or with CAP_SYS_ADMIN)";

private:
    std::filesystem::path folder_;
    bool bound_ = false;
    bool mounted_ = false;
};

}  // namespace velk::test
