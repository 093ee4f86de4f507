#include "VelkStudio/Views/Editor/TagTeal.hpp"

#include <QColor>

namespace velk {

// The system's teal in its light appearance.
QColor tagTeal() { return QColor(48, 176, 199); }

}  // namespace velk
