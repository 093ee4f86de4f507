#include "VelkCore/Features/Audio/Decoding/SndfileDescriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace velk {

SNDFILE* openSndfileOnCopy(int fd, int mode, SF_INFO& info) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    // Its failed open closes `copy` itself; only a failure before it looks
    // at the file (out of memory) leaves one descriptor behind.
    return sf_open_fd(copy, mode, &info, SF_TRUE);
}

}  // namespace velk
