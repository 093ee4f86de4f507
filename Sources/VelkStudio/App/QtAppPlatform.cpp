#include "VelkStudio/App/QtAppPlatform.hpp"

#include <memory>
#include <optional>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingCall>
#include <QDesktopServices>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QStandardPaths>
#include <QStringList>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "VelkCore/Features/Places/LocationFinder.hpp"
#include "VelkCore/Features/Updates/Relaunch.hpp"
#include "VelkStudio/App/GeoClueLocation.hpp"
#include "VelkStudio/App/UDisksEject.hpp"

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

// A short title, and the message as a wrapped line inside the dialog: in
// the title, window managers cut a sentence down to its first words. The
// toolkit's own dialog, so the line has a layout to go in.
void titleAndMessage(QFileDialog& dialog, const std::string& title, const std::string& message) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(QString::fromStdString(title));
    if (message.empty()) return;
    auto* line = new QLabel(QString::fromStdString(message), &dialog);
    line->setObjectName(QStringLiteral("panelMessage"));
    line->setWordWrap(true);
    line->setTextFormat(Qt::PlainText);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(line, grid->rowCount(), 0, 1, grid->columnCount());
}

// Where a panel opens: the caller's folder, else `last` (where the last
// panel was confirmed), else the home folder; never the working directory,
// which for a program started from a menu or a launcher is wherever it
// happened to be.
void openAt(QFileDialog& dialog, const std::optional<std::string>& directory, const std::string& last) {
    for (const std::string& start : {directory.value_or(std::string()), last})
        if (!start.empty() && QFileInfo(QString::fromStdString(start)).isDir()) {
            dialog.setDirectory(QString::fromStdString(start));
            return;
        }
    dialog.setDirectory(QDir::homePath());
}

// The first path chosen in a confirmed panel; `last` becomes the folder it
// is in (typed in full or picked from the list).
std::optional<QString> chosenIn(const QFileDialog& dialog, int result, std::string& last) {
    const QStringList chosen = dialog.selectedFiles();
    if (result != QDialog::Accepted || chosen.isEmpty()) return std::nullopt;
    last = QFileInfo(chosen.front()).absolutePath().toStdString();
    return chosen.front();
}

void setUpFolderDialog(QFileDialog& dialog, const FolderPanel& panel, const std::string& last) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, !panel.canCreateFolders);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(panel.prompt));
    titleAndMessage(dialog, std::string(QtAppPlatform::folderPanelTitle), panel.message);
    openAt(dialog, panel.directory, last);
}

// Opens the window-modal dialog; once it ends, `answer` gets the chosen path
// or none.
void openWithAnswer(QFileDialog* dialog, std::shared_ptr<std::string> last,
                    std::function<void(std::optional<std::filesystem::path>)> answer) {
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, last = std::move(last), answer = std::move(answer)](int result) {
        if (const auto chosen = chosenIn(*dialog, result, *last)) {
            answer(std::filesystem::path(chosen->toStdString()));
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
    setUpFolderDialog(*dialog, panel, *lastFolder_);
    openWithAnswer(dialog, lastFolder_, std::move(answer));
}

bool QtAppPlatform::hasWindow() const { return panelParent() != nullptr; }

bool QtAppPlatform::isActive() const { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

bool QtAppPlatform::anotherSheetIsOpen() const {
    // A sheet here is a visible window-modal dialog parented to one of our windows.
    const auto widgets = QApplication::topLevelWidgets();
    for (const QWidget* widget : widgets) {
        const auto* dialog = qobject_cast<const QDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal &&
            dialog->parentWidget() != nullptr)
            return true;
    }
    return false;
}

void QtAppPlatform::chooseSaveFile(const FileSavePanel& panel, FileAnswer answer) {
    auto* dialog = new QFileDialog(panelParent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("WAV audio (*.wav)"));
    dialog->setDefaultSuffix(QStringLiteral("wav"));
    dialog->setOption(QFileDialog::ReadOnly, !panel.canCreateFolders);
    openAt(*dialog, panel.directory, *lastFolder_);
    dialog->selectFile(QString::fromStdString(panel.name));
    openWithAnswer(dialog, lastFolder_, std::move(answer));
}

void QtAppPlatform::popUpMenu(const std::vector<std::string>& titles, MenuAnswer answer) {
    auto* menu = new QMenu(panelParent());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto chosen = std::make_shared<std::optional<std::size_t>>();
    for (std::size_t index = 0; index < titles.size(); ++index) {
        QAction* item = menu->addAction(QString::fromStdString(titles[index]));
        QObject::connect(item, &QAction::triggered, menu, [chosen, index] { *chosen = index; });
    }
    // An item's action comes after the menu hides; the answer waits for its end.
    QObject::connect(menu, &QObject::destroyed, [chosen, answer = std::move(answer)] { answer(*chosen); });
    menu->popup(QCursor::pos());
}

namespace {

// "ShowItems" selects files in their folders, "ShowFolders" opens folders.
void askFileManager(const char* method, const std::vector<std::filesystem::path>& paths) {
    if (paths.empty()) return;
    QStringList uris;
    for (const auto& path : paths) uris << QUrl::fromLocalFile(QString::fromStdString(path.string())).toString();
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", method);
    call << uris << QString();
    // Nothing waits for the answer: without a file manager nothing is shown.
    QDBusConnection::sessionBus().asyncCall(call);
}

}  // namespace

void QtAppPlatform::showInFileViewer(const std::vector<std::filesystem::path>& files) {
    askFileManager("ShowItems", files);
}

void QtAppPlatform::revealFiles(const std::vector<std::filesystem::path>& files, RevealAnswer answer) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (files.empty() || !bus.isConnected()) {
        if (answer) answer(false);
        return;
    }
    QStringList uris;
    for (const auto& path : files) uris << QUrl::fromLocalFile(QString::fromStdString(path.string())).toString();
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << uris << QString();
    // The answer comes on the main thread's event loop; an error (no file
    // manager on the bus, or one that refused) means nothing was shown.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* done) {
                         const bool shown = !done->isError();
                         done->deleteLater();
                         if (answer) answer(shown);
                     });
}

void QtAppPlatform::ejectDrive(const std::filesystem::path& mountFolder, EjectAnswer answer) {
    ejectThroughUDisks(mountFolder, std::move(answer));
}

void QtAppPlatform::showFolders(const std::vector<std::filesystem::path>& folders) {
    askFileManager("ShowFolders", folders);
}

std::filesystem::path QtAppPlatform::musicFolder() const {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir()) return std::filesystem::path(music.toStdString());
    return std::filesystem::path(QDir::homePath().toStdString());
}

std::optional<std::string> QtAppPlatform::runFolderPanel(const FolderPanel& panel) {
    QFileDialog dialog(panelParent());
    setUpFolderDialog(dialog, panel, *lastFolder_);
    const auto chosen = chosenIn(dialog, dialog.exec(), *lastFolder_);
    if (!chosen) return std::nullopt;
    return chosen->toStdString();
}

std::optional<std::filesystem::path> QtAppPlatform::runSavePanel(const SavePanel& panel) {
    QFileDialog dialog(panelParent());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, !panel.canCreateFolders);
    titleAndMessage(dialog, panel.title, panel.message);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(panel.prompt));
    openAt(dialog, std::nullopt, *lastFolder_);
    dialog.selectFile(QString::fromStdString(panel.name));
    const auto chosen = chosenIn(dialog, dialog.exec(), *lastFolder_);
    if (!chosen) return std::nullopt;
    return std::filesystem::path(chosen->toStdString());
}

std::optional<std::filesystem::path> QtAppPlatform::runOpenPanel(const OpenPanel& panel) {
    QFileDialog dialog(panelParent());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, true);
    titleAndMessage(dialog, panel.title, panel.message);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(panel.prompt));
    openAt(dialog, std::nullopt, *lastFolder_);
    const auto chosen = chosenIn(dialog, dialog.exec(), *lastFolder_);
    if (!chosen) return std::nullopt;
    return std::filesystem::path(chosen->toStdString());
}

std::optional<std::filesystem::path> QtAppPlatform::runImagePanel(const ImagePanel& panel) {
    QFileDialog dialog(panelParent());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Images (*.jpg *.jpeg *.png *.tif *.tiff *.heic *.heif)"));
    titleAndMessage(dialog, panel.title, panel.message);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(panel.prompt));
    openAt(dialog, std::nullopt, *lastFolder_);
    const auto chosen = chosenIn(dialog, dialog.exec(), *lastFolder_);
    if (!chosen) return std::nullopt;
    return std::filesystem::path(chosen->toStdString());
}

std::optional<MidiFileChoice> QtAppPlatform::runMidiFilePanel(const MidiFilePanel& panel) {
    // The toolkit's own chooser, held inside a dialog of ours, so that the
    // message can stand above it and the checkbox below.
    QDialog outer(panelParent());
    auto* layout = new QVBoxLayout(&outer);
    auto* message = new QLabel(QString::fromStdString(panel.message), &outer);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* chooser = new QFileDialog(&outer);
    chooser->setWindowFlags(Qt::Widget);
    chooser->setOption(QFileDialog::DontUseNativeDialog, true);
    chooser->setOption(QFileDialog::ReadOnly, true);
    chooser->setFileMode(QFileDialog::ExistingFile);
    // The file model matches name filters without regard to case.
    chooser->setNameFilter(QStringLiteral("MIDI files (*.mid *.midi)"));
    chooser->setLabelText(QFileDialog::Accept, QString::fromStdString(panel.prompt));
    openAt(*chooser, std::nullopt, *lastFolder_);
    layout->addWidget(chooser);
    auto* tempo = new QCheckBox(QString::fromStdString(panel.checkboxTitle), &outer);
    tempo->setChecked(panel.checked);
    layout->addWidget(tempo);
    QObject::connect(chooser, &QFileDialog::finished, &outer, &QDialog::done);
    const auto chosen = chosenIn(*chooser, outer.exec(), *lastFolder_);
    if (!chosen) return std::nullopt;
    return MidiFileChoice{std::filesystem::path(chosen->toStdString()), tempo->isChecked()};
}

std::optional<std::size_t> QtAppPlatform::runAlert(const AlertRequest& alert) {
    QMessageBox box(panelParent());
    box.setText(QString::fromStdString(alert.message));
    box.setInformativeText(QString::fromStdString(alert.informative));
    std::vector<QPushButton*> buttons;
    for (const auto& title : alert.buttons)
        buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
    if (!buttons.empty()) box.setDefaultButton(buttons.front());
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return i;
    return std::nullopt;
}

void QtAppPlatform::openURL(const std::string& url) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

namespace {

// Whether the desktop names a program for links of `scheme`. xdg-open starts
// for any link and fails or picks the browser only later, so a link of a
// scheme no program claims (geo: without a map application) is asked about
// first. The program and its arguments go as a list, never through a shell.
bool desktopHandles(const QString& scheme) {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    constexpr int answerMs = 2000;
    if (!query.waitForFinished(answerMs) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(answerMs);
        return false;
    }
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

bool QtAppPlatform::openLink(const std::string& url) {
    const QUrl link(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = link.scheme();
    const bool common = scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                        scheme == QLatin1String("mailto") || scheme == QLatin1String("file");
    if (!common && !desktopHandles(scheme)) return false;
    return QDesktopServices::openUrl(link);
}

std::unique_ptr<LocationService> QtAppPlatform::locationService() { return geoClueLocationService(); }

void QtAppPlatform::terminate() {
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}

std::optional<std::filesystem::path> QtAppPlatform::relaunchableProgram() const { return Relaunch::runningProgram(); }

}  // namespace velk
