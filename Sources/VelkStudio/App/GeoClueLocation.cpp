#include "VelkStudio/App/GeoClueLocation.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "VelkCore/Features/Places/LocationFinder.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"

namespace velk {

namespace geoclue {

const QString service = QStringLiteral("org.freedesktop.GeoClue2");
const QString managerPath = QStringLiteral("/org/freedesktop/GeoClue2/Manager");
const QString managerInterface = QStringLiteral("org.freedesktop.GeoClue2.Manager");
const QString clientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString locationInterface = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString accessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
// GeoClue's accuracy levels: a city is all a recording place needs, and the
// least the desktop has to give away.
constexpr unsigned cityAccuracy = 4;
// Every call gets an answer within this, so a hung service ends as a failure
// the finder reports, not as a request that never ends.
constexpr int callTimeoutMs = 5000;
// The bus's own questions (is the service there?) are asked while the user
// waits for the button.
constexpr int busQuestionTimeoutMs = 1000;

// Delivers the client's LocationUpdated signal; a QObject because the bus
// delivers signals to slots only.
class SignalReceiver final : public QObject {
    Q_OBJECT
public:
    std::function<void(const QDBusObjectPath&)> updated;

public Q_SLOTS:
    void locationUpdated(const QDBusObjectPath& old, const QDBusObjectPath& now) {
        (void)old;
        if (updated) updated(now);
    }
};

class Service final : public LocationService {
public:
    Service(QDBusConnection bus, std::optional<QString> privateName)
        : bus_(std::move(bus)), privateName_(std::move(privateName)) {
        receiver_.updated = [this](const QDBusObjectPath& path) { readLocation(path.path()); };
    }
    ~Service() override {
        stopUpdating();
        if (privateName_) QDBusConnection::disconnectFromBus(*privateName_);
    }

    void setListener(LocationServiceListener* listener) override { listener_ = listener; }

    bool servicesEnabled() const override {
        if (!bus_.isConnected()) return false;
        const auto ask = [&](const QString& method, const QVariantList& arguments) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), method);
            message.setArguments(arguments);
            return bus_.call(message, QDBus::Block, busQuestionTimeoutMs);
        };
        const QDBusMessage owner = ask(QStringLiteral("NameHasOwner"), {service});
        if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty() &&
            owner.arguments().front().toBool())
            return true;
        // Not running yet: the bus starts it on the first call when it may.
        const QDBusMessage activatable = ask(QStringLiteral("ListActivatableNames"), {});
        return activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty() &&
               activatable.arguments().front().toStringList().contains(service);
    }

    LocationAuthorization authorization() const override { return status_; }

    // GeoClue has no question of its own for permission: starting the client
    // is the question, which its agent may put to the user.
    void requestAuthorization() override {
        call(QDBusMessage::createMethodCall(service, managerPath, managerInterface, QStringLiteral("GetClient")),
             [this](const QDBusMessage& reply) {
                 if (failed(reply)) return;
                 client_ = reply.arguments().value(0).value<QDBusObjectPath>().path();
                 if (client_.isEmpty()) return fail(std::nullopt);
                 setClientProperty(QStringLiteral("DesktopId"), QString::fromUtf8(ProductIdentity::id.data(),
                                                                                  ProductIdentity::id.size()),
                                   [this] {
                                       setClientProperty(QStringLiteral("RequestedAccuracyLevel"),
                                                         QVariant::fromValue(cityAccuracy), [this] { start(); });
                                   });
             });
    }

    void requestLocation() override {
        wantFix_ = true;
        deliver();
    }

    void stopUpdating() override {
        wantFix_ = false;
        if (!listening_) return;
        listening_ = false;
        bus_.disconnect(service, client_, clientInterface, QStringLiteral("LocationUpdated"), &receiver_,
                        SLOT(locationUpdated(QDBusObjectPath, QDBusObjectPath)));
        // Nobody waits for the answer: the client only stops looking.
        bus_.call(QDBusMessage::createMethodCall(service, client_, clientInterface, QStringLiteral("Stop")),
                  QDBus::NoBlock);
    }

private:
    // The answer comes on the application's thread, never after the service is gone.
    void call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> done) {
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, callTimeoutMs), &receiver_);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &receiver_,
                         [watcher, done = std::move(done)] {
                             watcher->deleteLater();
                             done(watcher->reply());
                         });
    }

    void setClientProperty(const QString& name, const QVariant& value, std::function<void()> then) {
        QDBusMessage message =
                QDBusMessage::createMethodCall(service, client_, propertiesInterface, QStringLiteral("Set"));
        message.setArguments({clientInterface, name, QVariant::fromValue(QDBusVariant(value))});
        call(message, [this, then = std::move(then)](const QDBusMessage& reply) {
            if (!failed(reply)) then();
        });
    }

    void start() {
        listening_ = bus_.connect(service, client_, clientInterface, QStringLiteral("LocationUpdated"), &receiver_,
                                  SLOT(locationUpdated(QDBusObjectPath, QDBusObjectPath)));
        call(QDBusMessage::createMethodCall(service, client_, clientInterface, QStringLiteral("Start")),
             [this](const QDBusMessage& reply) {
                 if (failed(reply)) return;
                 status_ = LocationAuthorization::authorizedAlways;
                 if (listener_) listener_->authorizationChanged();
                 readCurrentLocation();
             });
    }

    // A client started earlier may hold its fix already and send no update.
    void readCurrentLocation() {
        QDBusMessage message =
                QDBusMessage::createMethodCall(service, client_, propertiesInterface, QStringLiteral("Get"));
        message.setArguments({clientInterface, QStringLiteral("Location")});
        call(message, [this](const QDBusMessage& reply) {
            if (reply.type() != QDBusMessage::ReplyMessage) return;  // the update signal still may come
            const QString path =
                    reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
            if (!path.isEmpty() && path != QStringLiteral("/")) readLocation(path);
        });
    }

    void readLocation(const QString& path) {
        QDBusMessage message =
                QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("GetAll"));
        message.setArguments({locationInterface});
        call(message, [this](const QDBusMessage& reply) {
            if (failed(reply)) return;
            const QVariantMap values = qdbus_cast<QVariantMap>(reply.arguments().value(0));
            bool latitudeRead = false, longitudeRead = false, accuracyRead = false;
            LocationReading reading{values.value(QStringLiteral("Latitude")).toDouble(&latitudeRead),
                                    values.value(QStringLiteral("Longitude")).toDouble(&longitudeRead),
                                    values.value(QStringLiteral("Accuracy")).toDouble(&accuracyRead)};
            // A reading without its accuracy is one the finder must refuse.
            if (!accuracyRead) reading.horizontalAccuracy = -1;
            if (!latitudeRead || !longitudeRead) return fail(std::nullopt);
            reading_ = reading;
            deliver();
        });
    }

    void deliver() {
        if (!wantFix_ || !reading_ || !listener_) return;
        wantFix_ = false;
        listener_->locationsArrived({*reading_});
    }

    // True after handing an error reply on: a refusal is a denial, anything
    // else a failure to find the place.
    bool failed(const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ErrorMessage) return false;
        if (reply.errorName() == accessDenied) {
            status_ = LocationAuthorization::denied;
            if (listener_) listener_->authorizationChanged();
            return true;
        }
        fail(std::nullopt);
        return true;
    }
    void fail(std::optional<int> code) {
        if (listener_) listener_->failed(code);
    }

    QDBusConnection bus_;
    std::optional<QString> privateName_;
    SignalReceiver receiver_;
    LocationServiceListener* listener_ = nullptr;
    LocationAuthorization status_ = LocationAuthorization::notDetermined;
    QString client_;
    bool listening_ = false;
    bool wantFix_ = false;
    std::optional<LocationReading> reading_;
};

}  // namespace geoclue

std::unique_ptr<LocationService> geoClueLocationService() {
    return std::make_unique<geoclue::Service>(QDBusConnection::systemBus(), std::nullopt);
}

std::unique_ptr<LocationService> geoClueLocationService(const std::string& busAddress) {
    static std::atomic<int> connections = 0;
    const QString name = QStringLiteral("tessmere-location-%1").arg(++connections);
    return std::make_unique<geoclue::Service>(QDBusConnection::connectToBus(QString::fromStdString(busAddress), name),
                                              name);
}

}  // namespace velk

#include "GeoClueLocation.moc"
