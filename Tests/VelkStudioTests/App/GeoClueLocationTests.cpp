// "Use My Location" through GeoClue2, against python3-dbusmock's stand-in of
// the service on a private bus of the test's own (nothing reaches the
// machine's system bus or the network): a fix asked for at city accuracy
// under the program's desktop id, a refusal, and no service at all.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "OffscreenApp.hpp"
#include "VelkCore/Features/Places/LocationFinder.hpp"
#include "VelkStudio/App/GeoClueLocation.hpp"
#include "VelkStudio/App/QtMainQueue.hpp"

namespace velk {
namespace {

constexpr int startMs = 10000;

const QString geoClue = QStringLiteral("org.freedesktop.GeoClue2");
const QString clientPath = QStringLiteral("/org/freedesktop/GeoClue2/Client/1");
const QString clientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");

// A program of the test's own, started with posix_spawn. QProcess starts its
// children with a clone() that shares this process's memory, after which
// ThreadSanitizer takes the whole test program for the child of a threaded
// fork and stops recording the GUI thread (docs/ThreadSanitizer.md).
class ChildProgram {
public:
    ChildProgram() = default;
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;
    ~ChildProgram() { stop(); }

    // Starts `arguments` (the program first, looked up on the path) with our
    // environment and `variables` ("NAME=value") in place of ours of those
    // names. Its standard output comes to readLine when kept, else goes
    // nowhere. False when it could not start.
    bool start(const std::vector<std::string>& arguments, const std::vector<std::string>& variables, bool keepOutput) {
        int out[2] = {-1, -1};
        if (keepOutput && ::pipe2(out, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (keepOutput)
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> environment = variables;
        for (char** each = environ; *each; ++each) {
            const std::string_view entry(*each);
            const auto named = [&](const std::string& variable) {
                return entry.substr(0, entry.find('=') + 1) == variable.substr(0, variable.find('=') + 1);
            };
            if (std::none_of(variables.begin(), variables.end(), named)) environment.emplace_back(entry);
        }
        std::vector<char*> argv, envp;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const int failed = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (keepOutput) {
            ::close(out[1]);
            output_ = out[0];
        }
        if (failed != 0) pid_ = -1;
        return failed == 0;
    }

    // One line of its output, without the line end; empty when none came
    // within `timeoutMs`.
    std::string readLine(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string line;
        while (output_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
            pollfd ready{output_, POLLIN, 0};
            char c = 0;
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
                ::read(output_, &c, 1) != 1)
                return {};
            if (c == '\n') return line;
            line += c;
        }
        return {};
    }

    // Asks it to end and reaps it; one that stays past the start timeout is
    // killed.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
            pollfd gone{ended, POLLIN, 0};
            if (ended < 0 || ::poll(&gone, 1, startMs) <= 0) ::kill(pid_, SIGKILL);
            if (ended >= 0) ::close(ended);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (output_ >= 0) ::close(output_);
        output_ = -1;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

// A bus daemon of the test's own, and the mock service on it when asked.
class PrivateBus {
public:
    PrivateBus() {
        if (!daemon_.start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, true)) return;
        address_ = QString::fromStdString(daemon_.readLine(startMs)).trimmed();
        if (address_.isEmpty()) return;
        bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, QStringLiteral("test-bus")));
    }
    ~PrivateBus() {
        bus_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("test-bus"));
        mock_.stop();
        daemon_.stop();
    }

    bool isUp() const { return bus_ && bus_->isConnected(); }
    std::string address() const { return address_.toStdString(); }

    // GeoClue2 as the template plays it, with these parameters (JSON).
    bool startGeoClue(const QString& parameters) {
        const std::filesystem::path script = VELK_GEOCLUE_MOCK;
        // Debian's interpreter: the one that sees python3-dbusmock.
        if (!mock_.start({"/usr/bin/python3", "-m", "dbusmock", "--session", "--template", script.string(), "-p",
                          parameters.toStdString()},
                         {"DBUS_SESSION_BUS_ADDRESS=" + address_.toStdString()}, false))
            return false;
        return QTest::qWaitFor([&] { return hasOwner(geoClue); }, startMs);
    }

    bool hasOwner(const QString& name) const {
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        ask.setArguments({name});
        const QDBusMessage reply = bus_->call(ask);
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    QVariant clientProperty(const QString& name) const {
        QDBusMessage get = QDBusMessage::createMethodCall(geoClue, clientPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get.setArguments({clientInterface, name});
        const QDBusMessage reply = bus_->call(get);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

private:
    ChildProgram daemon_;
    ChildProgram mock_;
    QString address_;
    std::unique_ptr<QDBusConnection> bus_;
};

class GeoClueLocationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::offscreenApplication(); }
    void SetUp() override { ASSERT_TRUE(bus.isUp()) << "no private bus: is dbus-daemon installed (scripts/setup)?"; }

    // One request as the Species tab makes it: the answer, or the problem
    // thrown before it started.
    LocationFinder::Answer ask(std::unique_ptr<LocationService> service) {
        LocationFinder finder(std::move(service), queue);
        std::optional<LocationFinder::Answer> answer;
        try {
            finder.currentPlace([&](const LocationFinder::Answer& given) { answer = given; });
        } catch (const LocationError& error) {
            return error.problem();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, startMs));
        return answer.value_or(LocationProblem::noFix);
    }

    PrivateBus bus;
    QtMainQueue queue;
};

TEST_F(GeoClueLocationTest, AFixIsAskedForAtCityAccuracyUnderTheDesktopIdAndThenStopped) {
    ASSERT_TRUE(bus.startGeoClue(QStringLiteral(R"({"latitude": 59.913868, "longitude": 10.752245, "accuracy": 4000})")));
    const LocationFinder::Answer answer = ask(geoClueLocationService(bus.address()));
    ASSERT_TRUE(std::holds_alternative<GeoPoint>(answer))
            << description(std::get<LocationProblem>(answer));
    EXPECT_EQ(std::get<GeoPoint>(answer), *GeoPoint::make(59.9139, 10.7522));
    EXPECT_EQ(bus.clientProperty(QStringLiteral("DesktopId")).toString(), QStringLiteral("tessmere"));
    EXPECT_EQ(bus.clientProperty(QStringLiteral("RequestedAccuracyLevel")).toUInt(), 4u);  // city
    // The client stops looking once the place is known.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bus.clientProperty(QStringLiteral("Active")).toBool(); }, startMs));
}

TEST_F(GeoClueLocationTest, TheServiceRefusingTheProgramIsADenial) {
    ASSERT_TRUE(bus.startGeoClue(QStringLiteral(R"({"denied": true})")));
    const LocationFinder::Answer answer = ask(geoClueLocationService(bus.address()));
    ASSERT_TRUE(std::holds_alternative<LocationProblem>(answer));
    EXPECT_EQ(std::get<LocationProblem>(answer), LocationProblem::denied);
    EXPECT_EQ(description(LocationProblem::denied),
              "Tessmere is not allowed to use your location. Allow it in your desktop's privacy settings, or choose a "
              "place on the map instead.");
}

TEST_F(GeoClueLocationTest, NoServiceOnTheBusOrNoBusAtAllIsNotAvailable) {
    const auto missing = ask(geoClueLocationService(bus.address()));
    ASSERT_TRUE(std::holds_alternative<LocationProblem>(missing));
    EXPECT_EQ(std::get<LocationProblem>(missing), LocationProblem::servicesOff);

    const auto noBus = ask(geoClueLocationService("unix:path=/nonexistent/tessmere-test-bus"));
    ASSERT_TRUE(std::holds_alternative<LocationProblem>(noBus));
    EXPECT_EQ(std::get<LocationProblem>(noBus), LocationProblem::servicesOff);
}

}  // namespace
}  // namespace velk
