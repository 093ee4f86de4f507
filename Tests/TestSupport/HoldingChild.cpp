/*
 * Forks a child that takes one hold on a path, such as an open file, a lock or a listening socket,
 * and then sleeps until killed. The constructor waits for one byte through a pipe, so once it
 * returns the hold is in place or has failed. The destructor kills and reaps the child, which ends
 * the hold.
 */
#include "TestSupport/HoldingChild.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velk::test {

HoldingChild::HoldingChild(Hold hold, const std::filesystem::path& path) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    // Filled in before the fork to keep the child's work small. The zeroed last byte keeps a long
    // path terminated.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    if (child == 0) {
        // Only calls safe after fork in a threaded process.
        bool held = true;
        switch (hold) {
        case Hold::nothing:
            break;
        case Hold::workingFolder:
            held = ::chdir(path.c_str()) == 0;
            break;
        case Hold::open:
            held = ::open(path.c_str(), O_RDONLY | O_NONBLOCK) >= 0;
            break;
        case Hold::locked: {
            const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
            held = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
            break;
        }
        case Hold::listening: {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            held = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                   ::listen(fd, 4) == 0;
            break;
        }
        }
        const char byte = held ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ssize_t n;
    // The parent's write end is closed by now, so a child that dies early ends this read with 0
    // bytes.
    do n = ::read(ready[0], &byte, 1);
    while (n < 0 && errno == EINTR);
    ::close(ready[0]);
    pid_ = child;
    if (n != 1 || byte != 'y') {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        pid_ = -1;
    }
}

HoldingChild::~HoldingChild() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace velk::test
