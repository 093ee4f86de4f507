/*
 * Gives the running application its palette-matched window icon, builds the credits page and
 * routes undo and redo to the focused text field. The icon is chosen once at start and again
 * whenever an application-wide filter sees the palette change. The credits and undo parts keep no
 * state between calls: each reads its files or the focused widget afresh.
 */
#include "VelkStudio/App/Shell.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

#include <memory>

#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkStudio/Views/Support/AppResources.hpp"

namespace velk {

namespace {

bool paletteIsDark() {
    const QColor window = QApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}

// Takes the first name whose file is found and decodes; with a dark palette AppIconDark.png is
// tried before AppIcon.png. When none loads, the icon already set stays.
void updateIcon() {
    for (auto names = AppIconSwitcher::names(paletteIsDark()); *names; ++names) {
        const auto file = AppResources::find(std::string(*names) + ".png");
        if (!file) continue;
        const QImage image(QString::fromStdString(file->string()));
        if (image.isNull()) continue;
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
        return;
    }
}

// Qt 6.4 has no colour-scheme hint: a palette change is the sign.
class PaletteWatch final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) updateIcon();
        // False lets the event go on to its receiver; this filter sees the events of the whole
        // application.
        return false;
    }
};

}  // namespace

void AppIconSwitcher::start() {
    // Outlives the call, so a repeated start replaces the earlier watch and one palette change
    // still updates the icon once.
    static std::unique_ptr<PaletteWatch> watch;
    updateIcon();
    if (watch) qApp->removeEventFilter(watch.get());
    watch = std::make_unique<PaletteWatch>();
    qApp->installEventFilter(watch.get());
}

std::string CreditsDocument::text() {
    return text(AppResources::find("Credits.html"));
}

std::string CreditsDocument::text(const std::optional<std::filesystem::path>& file) {
    QString html;
    if (const auto logo = AppResources::find("VSTCompatibleLogo.png")) {
        const QImage image(QString::fromStdString(logo->string()));
        if (!image.isNull()) {
            // Keeps the proportions at 96 pixels wide, rounding down: a 400 by 200 image gets 200
            // * 96 / 400 = 48.
            const int height = image.width() > 0 ? image.height() * 96 / image.width() : 0;
            html += QStringLiteral("<p align=\"center\" style=\"margin-bottom:8px\"><img src=\"%1\" width=\"96\" height=\"%2\" "
                                   "alt=\"VST Compatible logo. VST is a registered trademark of Steinberg Media "
                                   "Technologies GmbH.\"></p>")
                        .arg(QUrl::fromLocalFile(QString::fromStdString(logo->string())).toString())
                        .arg(height);
        }
    }
    QString credits;
    if (file) {
        QFile in(QString::fromStdString(file->string()));
        if (in.open(QIODevice::ReadOnly)) credits = QString::fromUtf8(in.readAll());
    }
    // No file, one that cannot be opened and an empty one all end here.
    if (credits.isEmpty()) {
        credits = QStringLiteral("<p>The acknowledgements are missing from this copy of %1 (share/tessmere/Credits.html).</p>")
                      .arg(QString::fromUtf8(ProductIdentity::name.data(), static_cast<int>(ProductIdentity::name.size())));
    }
    // The logo goes first inside the generated page's body.
    if (const qsizetype body = credits.indexOf(QStringLiteral("<body")); body >= 0) {
        // Inserting after the tag's closing bracket keeps any attributes of the body tag whole.
        // Text without such a tag, like the notice above, gets the logo in front.
        if (const qsizetype end = credits.indexOf(u'>', body); end >= 0) return credits.insert(end + 1, html).toStdString();
    }
    return (html + credits).toStdString();
}

bool TextUndo::perform(bool redo) {
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        if (line->isReadOnly()) return false;
        // Nothing left to undo or redo counts as not handled, so the caller can turn to another
        // undo list.
        if (redo ? !line->isRedoAvailable() : !line->isUndoAvailable()) return false;
        redo ? line->redo() : line->undo();
        return true;
    }
    QTextDocument* document = nullptr;
    if (auto* edit = qobject_cast<QTextEdit*>(focus); edit && !edit->isReadOnly()) document = edit->document();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(focus); edit && !edit->isReadOnly()) document = edit->document();
    // Also reached with no focused widget, since the casts of null give null.
    if (!document || !document->isUndoRedoEnabled()) return false;
    if (redo ? !document->isRedoAvailable() : !document->isUndoAvailable()) return false;
    redo ? document->redo() : document->undo();
    return true;
}

}  // namespace velk
