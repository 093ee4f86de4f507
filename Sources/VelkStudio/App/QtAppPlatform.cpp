#include "VelkStudio/App/QtAppPlatform.hpp"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QObject>
#include <QString>

namespace velk {

QtAppPlatform::QtAppPlatform() : quitContext_(std::make_unique<QObject>()) {
    // The observers run inside the quit, before the event loop returns.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, quitContext_.get(),
                     [this] { willTerminate.emit(); });
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, quitContext_.get(),
                     [this](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) didBecomeActive.emit();
                     });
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

std::optional<std::string> QtAppPlatform::chooseFolder(const FolderPanel& panel) {
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, !panel.canCreateFolders);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(panel.prompt));
    // The panel has no message line of its own: the title carries it.
    dialog.setWindowTitle(QString::fromStdString(panel.message));
    if (panel.directory) dialog.setDirectory(QString::fromStdString(*panel.directory));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front().toStdString();
}

}  // namespace velk
