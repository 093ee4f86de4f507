/*
 * Turns a waveform pointer into a Qt cursor and puts it on a widget. show() asks cursor() for the
 * wanted one, which looks in a cache for the life of the process and calls make() on a miss.
 * make() draws resize pointers as a path and the others from symbol pixmaps, falling back to a
 * stock Qt shape when there is no symbol or a pixmap comes back null. The cache also gives each
 * pointer a stable pixmap, which show() relies on to tell that nothing changed.
 */
#include "VelkStudio/Views/Editor/WaveformCursor.hpp"

#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <map>
#include <variant>

#include "VelkStudio/Composition/Editor/WaveformViewValues.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

// A 17-point symbol fills about 20 points of its square, the 13-point extra 15.
constexpr int toolSymbolSize = 20;
constexpr int extraSymbolSize = 15;

// Counts the setCursor calls show() really makes; calls that find the cursor already in place
// leave it alone.
std::size_t cursorSets = 0;

// sizeHorizontal breaks out to the final return, so every path yields a shape, even for a value
// outside the enum.
Qt::CursorShape fallbackShape(WaveformViewValues::CursorFallback fallback) {
    switch (fallback) {
        case WaveformViewValues::CursorFallback::cross: return Qt::CrossCursor;
        case WaveformViewValues::CursorFallback::openHand: return Qt::OpenHandCursor;
        case WaveformViewValues::CursorFallback::sizeHorizontal: break;
    }
    return Qt::SizeHorCursor;
}

// Black over a white copy moved by each of the eight one-point offsets.
void drawOutlined(QPainter& painter, const QPixmap& white, const QPixmap& black, QPointF at) {
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx != 0 || dy != 0) painter.drawPixmap(at + QPointF(dx, dy), white);
    // Black goes last, or the white copies would cover it.
    painter.drawPixmap(at, black);
}

// Keys the cache by the pointer's alternative and its payload.
int cacheKey(const WaveformPointer& pointer) {
    // Tool values take the keys below 10, resize markers start at 10 and everything else shares
    // 20. A tool value of 10 or more, or a marker of 10 or more, would collide and hand out
    // another pointer's cached image.
    if (const auto* tool = std::get_if<WaveformPointers::Tool>(&pointer)) return static_cast<int>(tool->tool);
    if (const auto* resize = std::get_if<WaveformPointers::Resize>(&pointer))
        return 10 + static_cast<int>(resize->marker);
    return 20;
}

// A one-sided resize cursor, as the trim edges want and Qt lacks: a bar
// with an arrow pointing out of the kept range ("<-|" at the start, "|->"
// at the end), black with a white edge, its hot spot on the bar.
QCursor edgeCursor(bool start, double pixelRatio) {
    constexpr int side = 24;
    const double ratio = pixelRatio > 0 ? pixelRatio : 1.0;
    QPixmap image(static_cast<int>(std::ceil(side * ratio)), static_cast<int>(std::ceil(side * ratio)));
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // The two sides mirror each other about x = 12: 15.5 and 8.5, 2.5 and 21.5 each add up to the
    // side of 24.
    const double bar = start ? 15.5 : 8.5;
    const double tip = start ? 2.5 : 21.5;
    const double back = start ? 8.5 : 15.5;
    QPainterPath shape;
    shape.moveTo(bar, 5);
    shape.lineTo(bar, 19);
    shape.moveTo(bar, 12);
    shape.lineTo(tip, 12);
    shape.moveTo(back, 8);
    shape.lineTo(tip, 12);
    shape.lineTo(back, 16);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 4-point white stroke under the 2-point black one leaves a 1-point white rim on each
        // side.
        painter.strokePath(shape, QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.strokePath(shape, QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    // lround rounds halves away from zero, so the hot spot's x is 16 at the start and 9 at the
    // end.
    return QCursor(image, static_cast<int>(std::lround(bar)), 12);
}

double screenRatio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

}  // namespace

QCursor WaveformCursor::make(const WaveformPointer& pointer, const SymbolSource& symbols, double pixelRatio) {
    const WaveformViewValues::WaveformCursorLook look = WaveformViewValues::cursorLook(pointer);
    const QCursor fallback(fallbackShape(look.fallback));
    // Resize pointers leave here, before the look's symbol or fallback can matter.
    if (const auto* resize = std::get_if<WaveformPointers::Resize>(&pointer))
        return edgeCursor(resize->marker == TrimMarker::start, pixelRatio);
    if (look.symbol.empty()) return fallback;
    const QPixmap toolWhite = symbols(look.symbol, Qt::white, toolSymbolSize);
    const QPixmap toolBlack = symbols(look.symbol, Qt::black, toolSymbolSize);
    if (toolWhite.isNull() || toolBlack.isNull()) return fallback;
    QPixmap extraWhite, extraBlack;
    if (!look.extra.empty()) {
        extraWhite = symbols(look.extra, Qt::white, extraSymbolSize);
        extraBlack = symbols(look.extra, Qt::black, extraSymbolSize);
        if (extraWhite.isNull() || extraBlack.isNull()) return fallback;
    }
    const double ratio = pixelRatio > 0 ? pixelRatio : 1.0;
    // The pixmap is sized in device pixels and rounded up, so a fractional ratio cuts nothing off;
    // painting below stays in points.
    QPixmap image(static_cast<int>(std::ceil(look.width * ratio)), static_cast<int>(std::ceil(look.height * ratio)));
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF tool = toolBlack.deviceIndependentSize();
        if (look.extra.empty()) {
            drawOutlined(painter, toolWhite, toolBlack,
                         QPointF((look.width - tool.width()) / 2, (look.height - tool.height()) / 2));
        } else {
            // The tool in the 26-point square at the top left, the extra at the bottom right.
            drawOutlined(painter, toolWhite, toolBlack, QPointF((26 - tool.width()) / 2, (26 - tool.height()) / 2));
            const QSizeF extra = extraBlack.deviceIndependentSize();
            // The extra point off the right and bottom leaves room for the white outline.
            drawOutlined(painter, extraWhite, extraBlack,
                         QPointF(look.width - extra.width() - 1, look.height - extra.height() - 1));
        }
    }
    return QCursor(image, static_cast<int>(std::lround(look.hotX)), static_cast<int>(std::lround(look.hotY)));
}

const QCursor& WaveformCursor::cursor(const WaveformPointer& pointer) {
    static std::map<int, QCursor> cache;
    const int key = cacheKey(pointer);
    auto found = cache.find(key);
    // Map references survive later insertions, so the returned one stays valid. The screen's ratio
    // is read only on a miss.
    if (found == cache.end())
        found = cache.emplace(key, make(pointer, &SymbolIcons::pixmap, screenRatio())).first;
    return found->second;
}

void WaveformCursor::show(QWidget* widget, const std::optional<WaveformPointer>& pointer) {
    static const QCursor arrow(Qt::ArrowCursor);
    const QCursor& wanted = pointer ? cursor(*pointer) : arrow;
    const QCursor current = widget->cursor();
    // Every pixmap cursor has the shape BitmapCursor, so those are told apart by pixmap cache key,
    // which copies of one cached cursor share.
    const bool same = current.shape() == wanted.shape() &&
                      (wanted.shape() != Qt::BitmapCursor || current.pixmap().cacheKey() == wanted.pixmap().cacheKey());
    if (same) return;
    widget->setCursor(wanted);
    ++cursorSets;
}

std::size_t WaveformCursor::setCount() { return cursorSets; }

}  // namespace velk
