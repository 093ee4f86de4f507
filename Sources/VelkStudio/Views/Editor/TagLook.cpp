#include "VelkStudio/Views/Editor/TagLook.hpp"

#include <QColor>
#include <QPixmap>

#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

// The system's teal in its light appearance.
QColor tagTeal() { return QColor(48, 176, 199); }

QPixmap tagSymbol(std::string_view symbol, const QColor& tint, int size) {
    QPixmap drawn = SymbolIcons::pixmap(symbol, tint, size);
    if (drawn.isNull()) drawn = SymbolIcons::pixmap("tag", tint, size);
    return drawn;
}

}  // namespace velk
