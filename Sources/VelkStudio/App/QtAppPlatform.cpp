#include "VelkStudio/App/QtAppPlatform.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace velk {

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
