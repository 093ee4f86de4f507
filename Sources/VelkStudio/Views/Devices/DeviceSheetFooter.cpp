/*
 * Small factories for the footer: each one allocates its widget under the given parent, which then
 * owns it, and leaves the placing in a layout to the caller.
 */
#include "VelkStudio/Views/Devices/DeviceSheetFooter.hpp"

#include <QProgressBar>
#include <QPushButton>

#include <utility>

namespace velk::DeviceSheetFooter {

QProgressBar* makeBusy(int width, QWidget* parent) {
    auto* busy = new QProgressBar(parent);
    // An empty range, 0 to 0, is Qt's busy mode: the bar moves without a value being set.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(width, 12);
    return busy;
}

QPushButton* makeCancel(const char* objectName, std::function<void()> dismiss, QWidget* parent) {
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), parent);
    cancel->setObjectName(QString::fromLatin1(objectName));
    // Push buttons in a dialog are auto-default, so Enter on a focused Cancel would press it;
    // without that, Enter goes to the default button.
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [dismiss = std::move(dismiss)] {
        if (dismiss) dismiss();
    });
    return cancel;
}

QPushButton* makeSend(const char* objectName, QWidget* parent) {
    auto* send = new QPushButton(QStringLiteral("Send"), parent);
    send->setObjectName(QString::fromLatin1(objectName));
    send->setDefault(true);
    return send;
}

}  // namespace velk::DeviceSheetFooter
