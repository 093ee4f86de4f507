/*
 * Stores a window's geometry as base64 text under one settings key and applies it again on
 * request. An event filter attached to the window rewrites that text as the window changes, and
 * the restoring side checks it before the toolkit sees the bytes.
 */
#include "VelkStudio/App/WindowGeometry.hpp"

#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <string>

#include "VelkCore/Support/State/Preferences.hpp"

namespace velk::WindowGeometry {

namespace {

// The toolkit's own record of the window's frame, screen and state, kept as
// base64 text in the settings file.
constexpr std::size_t mostStoredBytes = 4096;

// The window is its parent, so Qt deletes it together with the window it refers to.
class Keeper final : public QObject {
public:
    Keeper(QWidget& window, Preferences& preferences) : QObject(&window), window_(window), preferences_(preferences) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Changes made while the window is still hidden are not stored, so they cannot replace the
        // user's last geometry.
        if (watched == &window_ && window_.isVisible() &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Close))
            store();
        // False passes the event on to the window.
        return false;
    }

private:
    void store() {
        const QByteArray bytes = window_.saveGeometry().toBase64();
        preferences_.set(std::string(key), bytes.toStdString());
    }

    QWidget& window_;
    Preferences& preferences_;
};

}  // namespace

bool restore(QWidget& window, const Preferences& preferences) {
    const std::optional<std::string> stored = preferences.string(key);
    if (!stored || stored->empty() || stored->size() > mostStoredBytes) return false;
    // Without the abort flag, Qt would skip invalid characters and decode what is left.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*stored),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return false;
    return window.restoreGeometry(*decoded);
}

void keep(QWidget& window, Preferences& preferences) { window.installEventFilter(new Keeper(window, preferences)); }

}  // namespace velk::WindowGeometry
