/*
 * Puts a new empty file in place of the old one by a rename within one folder, so the modification
 * time moves on and the name never goes missing in between.
 */
#include "VelkCore/Support/Files/Locks/HeartbeatFile.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk::HeartbeatFile {

void touch(const std::filesystem::path& file) {
    std::string pattern = file.string() + ".beat-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) throw PosixError("mkostemp", errno);
    ::close(descriptor);
    if (::rename(name.data(), file.c_str()) != 0) {
        // Kept first, as unlink may overwrite errno.
        const int failure = errno;
        ::unlink(name.data());
        throw PosixError("rename", failure);
    }
}

}  // namespace velk::HeartbeatFile
