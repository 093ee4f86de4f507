#include "WindowPresentedReport.hpp"

#include <nlohmann/json.hpp>

#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "VelkStudio/Views/RootDialogs.hpp"
#include "WindowReports.hpp"

namespace velkdev {

nlohmann::ordered_json presentedReport(QWidget* window) {
    const velk::RootDialogs* dialogs = velk::RootDialogs::of(window);
    const auto shown = dialogs ? dialogs->presented() : std::nullopt;
    if (!shown) return nullptr;
    return nlohmann::ordered_json{
        {"kind", shown->kind}, {"title", shown->title}, {"texts", shown->texts}, {"buttons", shown->buttons}};
}

QPixmap windowPicture(QWidget* window) {
    QPixmap picture = window->grab();
    velk::RootDialogs* dialogs = velk::RootDialogs::of(window);
    if (!dialogs) return picture;
    QPainter painter(&picture);
    const auto drawOver = [&](QWidget* dialog, bool fromTop) {
        if (!dialog) return;
        dialog->adjustSize();
        const QPixmap face = dialog->grab();
        const int x = (picture.width() - face.width()) / 2;
        const int y = fromTop ? 0 : (picture.height() - face.height()) / 2;
        // A shade under the dialog, as the desktop draws one.
        painter.fillRect(QRect(x - 1, y, face.width() + 2, face.height() + 1), QColor(0, 0, 0, 60));
        painter.drawPixmap(x, y, face);
    };
    drawOver(dialogs->sheetDialog(), true);
    drawOver(dialogs->promptDialog(), false);
    drawOver(dialogs->alertDialog(), false);
    return picture;
}

}  // namespace velkdev

namespace {

VELKDEV_WINDOW_REPORT({.name = "presented",
                       .summary = "presented: the sheet, alert or prompt on show ({kind, title, texts, buttons}), or null",
                       .order = 30,
                       .add = [](velkdev::WindowLook& look,
                                 velkdev::Json& out) { out["presented"] = velkdev::presentedReport(look.window); }});

}  // namespace
