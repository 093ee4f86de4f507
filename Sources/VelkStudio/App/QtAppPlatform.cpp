#include "VelkStudio/App/QtAppPlatform.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QObject>
#include <QString>

namespace velk {

QtAppPlatform::QtAppPlatform() : quitContext_(std::make_unique<QObject>()) {
    // The observers run inside the quit, before the event loop returns.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, quitContext_.get(),
                     [this] { willTerminate.emit(); });
}

QtAppPlatform::~QtAppPlatform() = default;

bool QtAppPlatform::copyText(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    const QString wanted = QString::fromStdString(text);
    clipboard->clear();
    clipboard->setText(wanted);
    // The clipboard takes text without saying whether it kept it; reading
    // it back is the only sign.
    return clipboard->text() == wanted;
}

}  // namespace velk
