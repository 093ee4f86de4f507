/*
 * Checks that a later start can reach the copy already running through a Unix socket and have its
 * window raised. The listener answers from the event loop of the test's own thread, so requests
 * come from a second thread or a forked child while runUntil turns that loop; asked on the same
 * thread, the wait would block the side that has to answer. On the wire the request is "raise" and
 * the answer "raised", each with a line break. The cases also cover who is heard, what dead copies
 * leave behind, and paths that cannot be used.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "OffscreenApp.hpp"
#include "TestSupport/HoldingChild.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkStudio/App/RunningCopy.hpp"

using namespace velk;
using namespace std::chrono_literals;

namespace {

// The address starts zeroed and one byte less than the field holds is copied, so the path always
// ends in a null byte. On Linux that leaves 107 of 108 bytes; a longer path would be cut, so
// callers pass one that fits.
sockaddr_un addressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Reads until the other side hangs up; a guard ends a read that hangs.
std::string readToEnd(int fd) {
    // Ten seconds, counted anew for each read and not for the answer as a whole.
    timeval guard{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    std::string got;
    char buffer[64];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            got.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            // A signal broke into the read; the connection is still open, so it is tried again.
            continue;
        } else {
            // Zero bytes mean that the other side has closed and the text is whole. An error is
            // added to the text, so a read that timed out cannot equal an expected answer.
            return n == 0 ? got : got + "<read failed: " + std::strerror(errno) + ">";
        }
    }
}

// A later start as a plain peer: sends `bytes`, stops writing, and reads
// whatever comes back until the holder hangs up.
std::string sendAndRead(const std::filesystem::path& socket, const std::string& bytes) {
    // Failures come back as text in angle brackets, which keeps them apart from an empty answer:
    // that one means the holder hung up without a word.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "<no socket>";
    const sockaddr_un address = addressOf(socket);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "<no connection>";
    }
    // With no bytes the send is skipped, and the holder sees the end of input at once.
    // MSG_NOSIGNAL makes a peer that has hung up an error here; otherwise SIGPIPE would end the
    // test program.
    if (!bytes.empty() && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
        ::close(fd);
        return "<not sent>";
    }
    ::shutdown(fd, SHUT_WR);
    // Only the writing half is shut, so the holder sees where the request ends while its answer
    // can still arrive.
    std::string got = readToEnd(fd);
    ::close(fd);
    return got;
}

// What a copy that was killed leaves behind: a bound socket nobody listens on.
void leaveDeadSocket(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const sockaddr_un address = addressOf(path);
    // bind creates the file at the path and close does not remove it. As listen was never called,
    // a later connect is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));
}

// The same from a process that listened on it and was killed.
void leaveKilledListener(const std::filesystem::path& path) {
    {
        const velk::test::HoldingChild listener(velk::test::HoldingChild::Hold::listening, path);
        ASSERT_GT(listener.pid(), 0);
    }
    ASSERT_TRUE(std::filesystem::exists(path));
}

// Runs `work` in a child process, whose exit status is what it returns; the
// holder's event loop answers meanwhile.
std::optional<int> inChildProcess(const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    // The child leaves through _exit, so no destructor or exit handler inherited from the test
    // runs in it and removes what the parent still uses.
    if (child == 0) ::_exit(work());
    int status = 0;
    bool reaped = false;
    const bool ended = velk::test::runUntil([&] {
        // runUntil asks once more after its loop has ended. The child is reaped by then and a
        // second waitpid would return -1, so the first success is remembered.
        if (!reaped) reaped = ::waitpid(child, &status, WNOHANG) == child;
        return reaped;
    });
    // The child outlasted runUntil's ten seconds: it is killed and then waited for, so that no
    // zombie stays behind.
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return std::nullopt;
    }
    // A child ended by a signal gives an empty result, so a crash cannot pass for an exit status.
    return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}

class RunningCopyTest : public testing::Test {
protected:
    static void SetUpTestSuite() { velk::test::offscreenApplication(); }

    // A second start asks from its own thread, as another process would:
    // the holder answers from this thread's event loop.
    static bool askWhileListening(const std::filesystem::path& socket) {
        auto asked = std::async(std::launch::async, [socket] { return RunningCopy::askToRaise(socket, 5s); });
        // wait_for(0s) only asks whether the thread has finished and never blocks, so the event
        // loop stays free to answer it.
        EXPECT_TRUE(velk::test::runUntil([&] { return asked.wait_for(0s) == std::future_status::ready; }));
        return asked.get();
    }

    // The same wait as askWhileListening, but with raw bytes sent and the raw answer returned, for
    // requests that askToRaise does not make.
    static std::string sendWhileListening(const std::filesystem::path& socket, const std::string& bytes) {
        auto answered = std::async(std::launch::async, [socket, bytes] { return sendAndRead(socket, bytes); });
        EXPECT_TRUE(velk::test::runUntil([&] { return answered.wait_for(0s) == std::future_status::ready; }));
        return answered.get();
    }

    velk::test::TempDir folder_{"running-copy"};
};

}  // namespace

TEST_F(RunningCopyTest, ASecondStartBringsTheHoldersWindowForward) {
    const auto socket = RunningCopy::socketPath(folder_.path());
    // A plain int is enough: the listener calls back on this thread, from inside runUntil.
    int raised = 0;
    RunningCopy::RaiseListener listener(socket, [&] { ++raised; });
    ASSERT_TRUE(listener.isListening()) << listener.error();
    EXPECT_EQ(listener.error(), "");
    EXPECT_TRUE(askWhileListening(socket));
    EXPECT_EQ(raised, 1);
    // Asked a second time, because the listener has to go on accepting after its first answer.
    EXPECT_TRUE(askWhileListening(socket));
    EXPECT_EQ(raised, 2);
}

TEST_F(RunningCopyTest, ASecondStartInAnotherProcessBringsTheHoldersWindowForward) {
    const auto socket = RunningCopy::socketPath(folder_.path());
    int raised = 0;
    RunningCopy::RaiseListener listener(socket, [&] { ++raised; });
    ASSERT_TRUE(listener.isListening()) << listener.error();
    // The child only turns the answer into an exit status, 0 for yes. The count is checked in the
    // parent, as the child works on a copy of the memory.
    EXPECT_EQ(inChildProcess([&] { return RunningCopy::askToRaise(socket, 5s) ? 0 : 1; }), 0);
    EXPECT_EQ(raised, 1);
}

// Only this user's processes are heard, whatever the socket's mode: a peer
// of another user (the path reachable, the socket opened to all) is hung up on.
TEST_F(RunningCopyTest, APeerOfAnotherUserIsNotHeard) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to start a process as another user";
    const auto socket = RunningCopy::socketPath(folder_.path());
    int raised = 0;
    RunningCopy::RaiseListener listener(socket, [&] { ++raised; });
    ASSERT_TRUE(listener.isListening()) << listener.error();
    // With mode 0666 the file's permissions turn nobody away, so a refusal has to come from a
    // check of the peer's user.
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
    // The real and effective ids become 65534 while the saved one stays 0. A socket reports its
    // peer's effective id, so the listener sees another user; the saved id allows setfsuid(0),
    // which gives back root's access to files alone.
    const auto asked = inChildProcess([&] {
        // Another user to the socket's peer, still root for the path.
        if (::syscall(SYS_setresuid, 65534, 65534, 0) != 0) return 3;
        ::setfsuid(0);
        const std::string got = sendAndRead(socket, "raise\n");
        if (got == "<no connection>") return 2;
        return got == "raised\n" ? 0 : 1;
    });
    // Only 1 shows the refusal: the child connected and got no "raised". 2 means it did not
    // connect and 3 that it could not change its user.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(raised, 0);
    // The holder's own user is still heard.
    EXPECT_TRUE(askWhileListening(socket));
    EXPECT_EQ(raised, 1);
}

TEST_F(RunningCopyTest, ASocketLeftByACopyThatDiedIsTakenOver) {
    const struct {
        const char* left;
        void (*leave)(const std::filesystem::path&);
    } cases[] = {
        {"a bound socket, closed", leaveDeadSocket},
        {"a listener's socket, its process killed", leaveKilledListener},
    };
    for (const auto& what : cases) {
        SCOPED_TRACE(what.left);
        const auto socket = RunningCopy::socketPath(folder_.path());
        what.leave(socket);
        // A fatal failure inside `leave` returns from that function only, so the test has to stop
        // here itself.
        if (HasFatalFailure()) return;
        EXPECT_FALSE(RunningCopy::askToRaise(socket, 0ms));

        int raised = 0;
        // An optional lets reset() end the listener inside the loop, so the removal of its socket
        // can be checked and the next case starts with a free path.
        std::optional<RunningCopy::RaiseListener> listener;
        listener.emplace(socket, [&] { ++raised; });
        ASSERT_TRUE(listener->isListening()) << listener->error();
        EXPECT_TRUE(askWhileListening(socket));
        EXPECT_EQ(raised, 1);
        listener.reset();
        EXPECT_FALSE(std::filesystem::exists(socket));
    }
}

// Whatever else is at the socket's path stays as it was, and the listener
// says why it cannot listen.
TEST_F(RunningCopyTest, WhatIsNotADeadCopysSocketIsLeftAndTheFailureSaid) {
    const std::filesystem::path beside = RunningCopy::socketPath(folder_.path());
    // One folder name of 120 letters already exceeds the 108 bytes a Linux socket address holds.
    const std::filesystem::path tooLong = folder_.path() / std::string(120, 'l') / "library.socket";
    const struct {
        const char* at;
        std::filesystem::path path;
        std::function<void(const std::filesystem::path&)> make;
        const char* said;
    } cases[] = {
        {"a regular file", beside, [](const auto& path) { velk::test::writeFile(path, "notes"); }, "is not a socket"},
        {"a folder", beside, [](const auto& path) { std::filesystem::create_directory(path); }, "is not a socket"},
        {"a path too long for a socket's address", tooLong, [](const auto&) {}, "is too long"},
    };
    for (const auto& what : cases) {
        SCOPED_TRACE(what.at);
        what.make(what.path);
        // symlink_status looks at the entry itself and follows no link. Nothing exists at the long
        // path, so its type is "not found" before and has to be so afterwards.
        const auto before = std::filesystem::symlink_status(what.path).type();
        {
            // The listener is destroyed at the end of this block, so the checks after it also
            // cover its destructor, which must not remove an entry it did not make.
            int raised = 0;
            RunningCopy::RaiseListener listener(what.path, [&] { ++raised; });
            EXPECT_FALSE(listener.isListening());
            EXPECT_NE(listener.error().find(what.path.string()), std::string::npos) << listener.error();
            EXPECT_NE(listener.error().find(what.said), std::string::npos) << listener.error();
            EXPECT_FALSE(RunningCopy::askToRaise(what.path, 0ms));
            EXPECT_EQ(raised, 0);
        }
        EXPECT_EQ(std::filesystem::symlink_status(what.path).type(), before);
        if (before == std::filesystem::file_type::regular) {
            EXPECT_EQ(velk::test::readFile(what.path), "notes");
        }
        // The first two cases share one path, which has to be free again before the folder can be
        // created there.
        std::filesystem::remove_all(what.path);
    }
}

// A socket another listener answers on is not taken from it: that one goes
// on raising its window, and its socket goes only with it.
TEST_F(RunningCopyTest, ASocketSomeoneAnswersOnIsNotTakenOver) {
    const auto socket = RunningCopy::socketPath(folder_.path());
    int first = 0;
    int second = 0;
    std::optional<RunningCopy::RaiseListener> holder;
    holder.emplace(socket, [&] { ++first; });
    ASSERT_TRUE(holder->isListening()) << holder->error();
    {
        // This listener fails and is destroyed at once; the holder's socket file has to survive
        // that, or the question below would find nobody.
        RunningCopy::RaiseListener later(socket, [&] { ++second; });
        EXPECT_FALSE(later.isListening());
        EXPECT_NE(later.error().find("answered by another program"), std::string::npos) << later.error();
    }
    EXPECT_TRUE(askWhileListening(socket));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    holder.reset();
    EXPECT_FALSE(std::filesystem::exists(socket));
}

TEST_F(RunningCopyTest, NobodyListeningIsNoAnswer) {
    const auto socket = RunningCopy::socketPath(folder_.path());
    EXPECT_FALSE(RunningCopy::askToRaise(socket, 0ms));
    {
        RunningCopy::RaiseListener listener(socket, [] {});
        ASSERT_TRUE(listener.isListening());
    }
    // The holder quit: its socket went with it.
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_FALSE(RunningCopy::askToRaise(socket, 0ms));
}

TEST_F(RunningCopyTest, OnlyTheOwnerMayConnect) {
    const auto socket = RunningCopy::socketPath(folder_.path());
    RunningCopy::RaiseListener listener(socket, [] {});
    ASSERT_TRUE(listener.isListening());
    struct stat made{};
    ASSERT_EQ(::lstat(socket.c_str(), &made), 0);
    EXPECT_TRUE(S_ISSOCK(made.st_mode));
    // Connecting to a Unix socket on Linux takes write permission on its file, so 0600 shuts out
    // other users apart from root.
    EXPECT_EQ(made.st_mode & 0777, 0600u);
}

TEST_F(RunningCopyTest, AnythingButTheRequestRaisesNothing) {
    const auto socket = RunningCopy::socketPath(folder_.path());
    int raised = 0;
    RunningCopy::RaiseListener listener(socket, [&] { ++raised; });
    ASSERT_TRUE(listener.isListening());
    // "shown" and "raise" are both six bytes with their line break, so comparing lengths alone
    // would raise the window. "rai" checks that a matching start is not enough once the input
    // ends.
    const struct {
        const char* sent;
        std::string bytes;
    } cases[] = {
        {"as long as the request, and not it", "shown\n"},
        {"the request's start, then the end", "rai"},
        {"nothing, then the end", ""},
    };
    for (const auto& what : cases) {
        SCOPED_TRACE(what.sent);
        // The holder hangs up without an answer.
        EXPECT_EQ(sendWhileListening(socket, what.bytes), "");
        EXPECT_EQ(raised, 0);
    }
    // And still hears the next start.
    EXPECT_EQ(sendWhileListening(socket, "raise\n"), "raised\n");
    EXPECT_EQ(raised, 1);
}

TEST_F(RunningCopyTest, TheSocketIsBesideTheLockUnlessThatPathIsTooLong) {
    EXPECT_EQ(RunningCopy::socketPath("/home/a/.local/share/Tessmere"), "/home/a/.local/share/Tessmere/library.socket");

    const std::filesystem::path deep = folder_.path() / std::string(120, 'd');
    const std::filesystem::path other = folder_.path() / std::string(120, 'e');
    const auto socket = RunningCopy::socketPath(deep);
    // Strictly smaller, which leaves room for the null byte that ends the path.
    EXPECT_LT(socket.native().size(), sizeof(sockaddr_un{}.sun_path));
    EXPECT_EQ(socket.filename().string().rfind("tessmere-", 0), 0u) << socket;
    // A later start finds the holder by working out the path again, so one folder has to give the
    // same path each time; two folders sharing a path would raise each other's windows.
    EXPECT_EQ(RunningCopy::socketPath(deep), socket);
    EXPECT_NE(RunningCopy::socketPath(other), socket);

    int raised = 0;
    // The folder `deep` was never created, so listening here also shows that the shorter path does
    // not depend on it.
    RunningCopy::RaiseListener listener(socket, [&] { ++raised; });
    ASSERT_TRUE(listener.isListening()) << socket;
    EXPECT_TRUE(askWhileListening(socket));
    EXPECT_EQ(raised, 1);
}
