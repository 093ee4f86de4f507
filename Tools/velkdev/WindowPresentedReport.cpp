/*
 * Reads the dialogs that RootDialogs presents over a window and turns them into JSON or into a
 * picture. The "presented" report registered at the end writes the object first.
 * addPresentedSheetButtons then swaps that object's button list for a detailed one, so it has to
 * run afterwards. windowPicture depends on neither and only paints.
 */
#include "WindowPresentedReport.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include "VelkStudio/Views/RootDialogs.hpp"
#include "WindowReports.hpp"

namespace velkdev {

nlohmann::ordered_json presentedReport(QWidget* window) {
    const velk::RootDialogs* dialogs = velk::RootDialogs::of(window);
    const auto shown = dialogs ? dialogs->presented() : std::nullopt;
    // Becomes JSON null, so the report still has its "presented" key.
    if (!shown) return nullptr;
    return nlohmann::ordered_json{
        {"kind", shown->kind}, {"title", shown->title}, {"texts", shown->texts}, {"buttons", shown->buttons}};
}

void addPresentedSheetButtons(QWidget* window, std::initializer_list<const char*> names, nlohmann::ordered_json& out) {
    const velk::RootDialogs* dialogs = velk::RootDialogs::of(window);
    QWidget* sheet = dialogs ? dialogs->sheetDialog() : nullptr;
    // An empty `names` also returns here, since none_of holds for an empty range.
    if (!sheet || std::none_of(names.begin(), names.end(), [sheet](const char* name) {
            return sheet->findChild<QWidget*>(QString::fromLatin1(name)) != nullptr;
        }))
        return;
    // contains() goes first because operator[] on a mutable object would insert a missing key as
    // null.
    if (!out.contains("presented") || !out["presented"].is_object()) return;
    nlohmann::ordered_json buttons = nlohmann::ordered_json::array();
    for (auto* button : sheet->findChildren<QAbstractButton*>()) {
        // Visibility is judged relative to the sheet, so buttons count even while the sheet itself
        // is hidden.
        if (!button->isVisibleTo(sheet)) continue;
        auto* push = qobject_cast<QPushButton*>(button);
        buttons.push_back({{"title", button->text().toStdString()},
                           {"enabled", button->isEnabled()},
                           {"default", push && push->isDefault()}});
    }
    out["presented"]["buttons"] = buttons;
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
        // A face 600 wide on a picture 1400 wide starts at x = 400.
        const int x = (picture.width() - face.width()) / 2;
        const int y = fromTop ? 0 : (picture.height() - face.height()) / 2;
        // A shade under the dialog, as the desktop draws one.
        painter.fillRect(QRect(x - 1, y, face.width() + 2, face.height() + 1), QColor(0, 0, 0, 60));
        painter.drawPixmap(x, y, face);
    };
    // Later draws cover earlier ones, so an alert ends up above a prompt and a sheet.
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
