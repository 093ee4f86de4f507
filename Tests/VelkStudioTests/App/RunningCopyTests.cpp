#include <gtest/gtest.h>

#include <QLocalSocket>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>

#include "OffscreenApp.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkStudio/App/RunningCopy.hpp"

using namespace velk;
using namespace std::chrono_literals;

namespace {

class RunningCopyTest : public testing::Test {
protected:
    static void SetUpTestSuite() { velk::test::offscreenApplication(); }

    // A second start asks from its own thread, as another process would:
    // the holder answers from this thread's event loop.
    static bool askWhileListening(const std::filesystem::path& socket) {
        auto asked = std::async(std::launch::async, [socket] { return RunningCopy::askToRaise(socket, 5s); });
        EXPECT_TRUE(velk::test::runUntil([&] { return asked.wait_for(0s) == std::future_status::ready; }));
        return asked.get();
    }

    velk::test::TempDir folder_{"running-copy"};
};

// What a copy that was killed leaves behind: a bound socket nobody listens on.
void leaveDeadSocket(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));
}

}  // namespace

TEST_F(RunningCopyTest, ASecondStartBringsTheHoldersWindowForward) {
    const auto socket = RunningCopy::socketPath(folder_.path());
    int raised = 0;
    RunningCopy::RaiseListener listener(socket, [&] { ++raised; });
    ASSERT_TRUE(listener.isListening());
    EXPECT_TRUE(askWhileListening(socket));
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(askWhileListening(socket));
    EXPECT_EQ(raised, 2);
}

TEST_F(RunningCopyTest, ASocketLeftByACopyThatDiedIsTakenOver) {
    const auto socket = RunningCopy::socketPath(folder_.path());
    leaveDeadSocket(socket);
    EXPECT_FALSE(RunningCopy::askToRaise(socket, 0ms));

    int raised = 0;
    RunningCopy::RaiseListener listener(socket, [&] { ++raised; });
    ASSERT_TRUE(listener.isListening());
    EXPECT_TRUE(askWhileListening(socket));
    EXPECT_EQ(raised, 1);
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

TEST_F(RunningCopyTest, AnythingButTheRequestRaisesNothing) {
    const auto socket = RunningCopy::socketPath(folder_.path());
    int raised = 0;
    RunningCopy::RaiseListener listener(socket, [&] { ++raised; });
    auto answered = std::async(std::launch::async, [socket] {
        QLocalSocket peer;
        peer.connectToServer(QString::fromStdString(socket.string()));
        if (!peer.waitForConnected(5000)) return std::string("no connection");
        peer.write("shown\n");  // as long as the request, and not it
        peer.waitForBytesWritten(5000);
        // The holder hangs up without an answer.
        while (peer.state() == QLocalSocket::ConnectedState && peer.waitForReadyRead(5000)) {
        }
        return peer.readAll().toStdString();
    });
    ASSERT_TRUE(velk::test::runUntil([&] { return answered.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(answered.get(), "");
    EXPECT_EQ(raised, 0);
}

TEST_F(RunningCopyTest, TheSocketIsBesideTheLockUnlessThatPathIsTooLong) {
    EXPECT_EQ(RunningCopy::socketPath("/home/a/.local/share/Tessmere"), "/home/a/.local/share/Tessmere/library.socket");

    const std::filesystem::path deep = folder_.path() / std::string(120, 'd');
    const std::filesystem::path other = folder_.path() / std::string(120, 'e');
    const auto socket = RunningCopy::socketPath(deep);
    EXPECT_LT(socket.native().size(), sizeof(sockaddr_un{}.sun_path));
    EXPECT_EQ(socket.filename().string().rfind("tessmere-", 0), 0u) << socket;
    EXPECT_EQ(RunningCopy::socketPath(deep), socket);
    EXPECT_NE(RunningCopy::socketPath(other), socket);

    int raised = 0;
    RunningCopy::RaiseListener listener(socket, [&] { ++raised; });
    ASSERT_TRUE(listener.isListening()) << socket;
    EXPECT_TRUE(askWhileListening(socket));
    EXPECT_EQ(raised, 1);
}
