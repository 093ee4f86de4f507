// "Use My Location" through GeoClue2, against python3-dbusmock's stand-in of
// the service on a private bus of the test's own (nothing reaches the
// machine's system bus or the network): a fix asked for at city accuracy
// under the program's desktop id, a refusal, and no service at all.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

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

// A bus daemon of the test's own, and the mock service on it when asked.
class PrivateBus {
public:
    PrivateBus() {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        daemon_.start();
        if (!daemon_.waitForStarted(startMs)) return;
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(startMs)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        if (address_.isEmpty()) return;
        bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, QStringLiteral("test-bus")));
    }
    ~PrivateBus() {
        bus_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("test-bus"));
        for (QProcess* process : {&mock_, &daemon_}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(startMs)) process->kill();
            process->waitForFinished(startMs);
        }
    }

    bool isUp() const { return bus_ && bus_->isConnected(); }
    std::string address() const { return address_.toStdString(); }

    // GeoClue2 as the template plays it, with these parameters (JSON).
    bool startGeoClue(const QString& parameters) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        mock_.setProcessEnvironment(environment);
        mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const std::filesystem::path script = VELK_GEOCLUE_MOCK;
        // Debian's interpreter: the one that sees python3-dbusmock.
        mock_.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                     QStringLiteral("--template"), QString::fromStdString(script.string()), QStringLiteral("-p"),
                     parameters});
        if (!mock_.waitForStarted(startMs)) return false;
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
    QProcess daemon_;
    QProcess mock_;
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
