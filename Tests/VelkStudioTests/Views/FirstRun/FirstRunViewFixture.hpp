#pragma once

// A model over a small library on the manual queue, with its root dialogs
// on an offscreen window: the first-run and report sheets' tests.

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "TestSupport/ScopedICULocale.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"

namespace velk::test {

struct FirstRunViewFixture {
    QApplication& application = offscreenApplication();
    ScopedICULocale english;
    ModelLibrary library;
    std::unique_ptr<AppEnvironment> environment;  // the dialogs keep a reference
    QWidget window;
    RootDialogs* dialogs = nullptr;

    // Opens the library written so far and attaches the dialogs.
    void open() {
        library.open();
        environment = std::make_unique<AppEnvironment>(environmentOf(*library.model));
        window.resize(1000, 700);
        window.show();
        dialogs = &RootDialogs::attach(*environment, library.queue, &window);
    }
    AppModel& model() { return *library.model; }
    // Runs the manual queue and Qt's events until `done` holds.
    bool pump(const std::function<bool()>& done) {
        return pumpUntil(library.queue, [&] {
            QApplication::processEvents();
            return done();
        });
    }
    QWidget* sheet() const { return dialogs->sheetDialog(); }
    template <class Widget = QWidget>
    Widget* inSheet(const char* name) const {
        return sheet() ? sheet()->findChild<Widget*>(QString::fromLatin1(name)) : nullptr;
    }
    // A key pressed on the sheet's dialog, as the user presses it.
    void press(Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(sheet(), &down);
    }
    std::optional<RootDialogs::Presented> presented() const { return dialogs->presented(); }
};

}  // namespace velk::test
