#include "VelkStudio/App/QtAppPlatform.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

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

namespace {

// The main window, else the active one, else none (the panel stands alone).
QWidget* panelParent() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) return widget;
    return QApplication::activeWindow();
}

void setUpFolderDialog(QFileDialog& dialog, const FolderPanel& panel) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, !panel.canCreateFolders);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(panel.prompt));
    // The panel has no message line of its own: the title carries it.
    dialog.setWindowTitle(QString::fromStdString(panel.message));
    if (panel.directory) dialog.setDirectory(QString::fromStdString(*panel.directory));
}

// Opens the window-modal dialog; once it ends, `answer` gets the chosen path
// or none.
void openWithAnswer(QFileDialog* dialog, std::function<void(std::optional<std::filesystem::path>)> answer) {
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            answer(std::filesystem::path(chosen.front().toStdString()));
        } else {
            answer(std::nullopt);
        }
    });
    dialog->open();
}

}  // namespace

void QtAppPlatform::chooseFolder(const FolderPanel& panel, FolderAnswer answer) {
    auto* dialog = new QFileDialog(panelParent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    setUpFolderDialog(*dialog, panel);
    openWithAnswer(dialog, std::move(answer));
}

bool QtAppPlatform::hasWindow() const { return panelParent() != nullptr; }

void QtAppPlatform::chooseSaveFile(const SavePanel& panel, FileAnswer answer) {
    auto* dialog = new QFileDialog(panelParent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("WAV audio (*.wav)"));
    dialog->setDefaultSuffix(QStringLiteral("wav"));
    dialog->setOption(QFileDialog::ReadOnly, !panel.canCreateFolders);
    if (panel.directory) dialog->setDirectory(QString::fromStdString(*panel.directory));
    dialog->selectFile(QString::fromStdString(panel.name));
    openWithAnswer(dialog, std::move(answer));
}

void QtAppPlatform::showInFileViewer(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return;
    QStringList uris;
    for (const auto& file : files) uris << QUrl::fromLocalFile(QString::fromStdString(file.string())).toString();
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << uris << QString();
    // Nothing waits for the answer: without a file manager nothing is shown.
    QDBusConnection::sessionBus().asyncCall(call);
}

std::optional<std::string> QtAppPlatform::runFolderPanel(const FolderPanel& panel) {
    QFileDialog dialog(panelParent());
    setUpFolderDialog(dialog, panel);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front().toStdString();
}

}  // namespace velk
