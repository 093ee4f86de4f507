#include "VelkStudio/App/UDisksEject.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QList>
#include <QMetaObject>
#include <QThreadPool>
#include <QVariantMap>

#include <functional>
#include <utility>

#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk {

namespace {

const QString service = QStringLiteral("org.freedesktop.UDisks2");
const QString blockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString filesystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString driveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");

// One property of an object, read through the standard properties interface.
QDBusReply<QDBusVariant> property(const QDBusConnection& bus, const QString& object, const QString& interface,
                                  const QString& name) {
    QDBusInterface properties(service, object, QStringLiteral("org.freedesktop.DBus.Properties"), bus);
    return properties.call(QStringLiteral("Get"), interface, name);
}

// The mount points of a block device's file system, without their final NUL.
QList<QByteArray> mountPoints(const QDBusConnection& bus, const QString& block) {
    const QDBusReply<QDBusVariant> reply = property(bus, block, filesystemInterface, QStringLiteral("MountPoints"));
    QList<QByteArray> points;
    if (!reply.isValid()) return points;  // not a file system
    const QVariant value = reply.value().variant();
    if (!value.canConvert<QDBusArgument>()) return points;
    value.value<QDBusArgument>() >> points;
    for (QByteArray& point : points)
        if (point.endsWith('\0')) point.chop(1);
    return points;
}

// None when the drive went, else the reason.
std::optional<std::string> eject(const std::filesystem::path& mountFolder) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return "The system bus is not available: " + bus.lastError().message().toStdString();
    QDBusInterface manager(service, QStringLiteral("/org/freedesktop/UDisks2/Manager"),
                           QStringLiteral("org.freedesktop.UDisks2.Manager"), bus);
    const QDBusReply<QList<QDBusObjectPath>> blocks = manager.call(QStringLiteral("GetBlockDevices"), QVariantMap{});
    if (!blocks.isValid()) return "UDisks2 did not answer: " + blocks.error().message().toStdString();

    const QByteArray wanted = QByteArray::fromStdString(mountFolder.lexically_normal().string());
    QString found;
    for (const QDBusObjectPath& block : blocks.value()) {
        for (QByteArray point : mountPoints(bus, block.path())) {
            while (point.size() > 1 && point.endsWith('/')) point.chop(1);
            if (point == wanted) found = block.path();
        }
        if (!found.isEmpty()) break;
    }
    if (found.isEmpty()) return "UDisks2 knows no file system mounted at " + mountFolder.string() + ".";

    QDBusInterface filesystem(service, found, filesystemInterface, bus);
    const QDBusMessage unmounted = filesystem.call(QStringLiteral("Unmount"), QVariantMap{});
    if (unmounted.type() == QDBusMessage::ErrorMessage) return unmounted.errorMessage().toStdString();

    const QDBusReply<QDBusVariant> driveReply = property(bus, found, blockInterface, QStringLiteral("Drive"));
    if (!driveReply.isValid()) return std::nullopt;  // unmounted; no drive to power off
    const QString drive = driveReply.value().variant().value<QDBusObjectPath>().path();
    if (drive.isEmpty() || drive == QStringLiteral("/")) return std::nullopt;
    const QDBusReply<QDBusVariant> canPowerOff = property(bus, drive, driveInterface, QStringLiteral("CanPowerOff"));
    const bool powerOff = canPowerOff.isValid() && canPowerOff.value().variant().toBool();
    QDBusInterface driveObject(service, drive, driveInterface, bus);
    const QDBusMessage done =
        driveObject.call(powerOff ? QStringLiteral("PowerOff") : QStringLiteral("Eject"), QVariantMap{});
    if (done.type() == QDBusMessage::ErrorMessage) return done.errorMessage().toStdString();
    return std::nullopt;
}

}  // namespace

void ejectThroughUDisks(const std::filesystem::path& mountFolder,
                        std::function<void(std::optional<std::string> failure)> answer) {
    // The bus calls block for as long as the drive takes to flush its cache.
    // Qt's pool and event queue hand the work over where ThreadSanitizer
    // cannot see it: both hand-offs are marked. The pool takes the function
    // as it is and calls it inside Qt, so the carried work's own mark covers
    // it; the event queue moves the answer into a slot object of ours on the
    // pool thread and reads it on the GUI thread, so it goes as posted work.
    QThreadPool::globalInstance()->start(HandOff::carried(std::function<void()>([mountFolder, answer = std::move(answer)] {
        std::optional<std::string> failure = eject(mountFolder);
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  HandOff::posted([answer, failure = std::move(failure)] { answer(failure); }),
                                  Qt::QueuedConnection);
    })));
}

}  // namespace velk
