/*
 * Asks the settings portal over the session bus for one value at a time and turns each reply into
 * an integer or nothing. The reader is handed as a callback to the preferences' own code, which
 * supplies the namespace and key of each question.
 */
#include "VelkStudio/App/DesktopAccessibility.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace velk {

namespace {

// Start-up waits no longer than this for the portal.
constexpr int portalTimeoutMs = 250;

// Unwraps in a loop, so any depth of nesting ends at the plain value. True becomes 1 and false 0;
// a value that does not convert to a number, such as a word, gives nothing.
std::optional<std::int64_t> integer(QVariant value) {
    // The portal's Read wraps the value in one more variant.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    if (value.userType() == QMetaType::Bool) return value.toBool() ? 1 : 0;
    const qlonglong number = value.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(number) : std::nullopt;
}

}  // namespace

AccessibilityPreferences DesktopAccessibility::read() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return {};
    return AccessibilityPreferences::fromPortal([&bus](std::string_view nameSpace,
                                                       std::string_view key) -> std::optional<std::int64_t> {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
        call << QString::fromUtf8(nameSpace.data(), static_cast<int>(nameSpace.size()))
             << QString::fromUtf8(key.data(), static_cast<int>(key.size()));
        // Blocks this thread until the reply or the timeout. A timeout comes back as an error
        // message, so it ends as no value, just like a refusal.
        const QDBusMessage reply = bus.call(call, QDBus::Block, portalTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
        return integer(reply.arguments().first());
    });
}

}  // namespace velk
