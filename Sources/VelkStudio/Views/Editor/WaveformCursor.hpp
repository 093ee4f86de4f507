#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "VelkCore/Features/Music/Editor/WaveformPointerZones.hpp"

class QColor;
class QCursor;
class QPixmap;
class QWidget;

namespace velk {

// The cursors the waveform shows for each tool and handle: the tool's symbol
// in black with a one-point white outline, made once per pointer at the
// screen's pixel ratio and kept for the whole run. Main thread.
namespace WaveformCursor {
// Where symbols come from: a null pixmap for one that cannot be made.
using SymbolSource = std::function<QPixmap(std::string_view symbol, const QColor& tint, int size)>;

// The pointer's cursor, from the cache or made on first use.
const QCursor& cursor(const WaveformPointer& pointer);
// Made afresh from `symbols`; the pointer's fallback when a symbol is missing.
QCursor make(const WaveformPointer& pointer, const SymbolSource& symbols, double pixelRatio);
// Makes the pointer's cursor (the arrow for none) `widget`'s, only when it
// is not already.
void show(QWidget* widget, const std::optional<WaveformPointer>& pointer);
// How many times show() set a cursor.
std::size_t setCount();
}  // namespace WaveformCursor

}  // namespace velk
