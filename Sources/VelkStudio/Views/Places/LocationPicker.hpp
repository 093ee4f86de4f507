#pragma once

// Chooses a recording's place on a map, in a popover hung from a button:
// the place editor, the chosen place's line, "Clear Place" (only when there
// was a place), "Cancel" (Escape) and "Use This Place" (Return). Nothing
// reaches the owner until Clear Place or Use This Place.

#include <functional>
#include <optional>

#include <QWidget>

#include "VelkCore/Model/Records/Places.hpp"

class QLabel;
class QPushButton;

namespace velk {

class AnchoredPopover;
class LocationMapEditor;
class MainQueue;
class Preferences;

class LocationPicker final : public QWidget {
public:
    static constexpr int editorWidth = 460;

    LocationPicker(const Preferences& preferences, MainQueue& queue, QWidget* parent);
    AnchoredPopover* popover() const { return popover_; }
    void open(QWidget* anchor, const std::optional<GeoPoint>& initial,
              std::function<void(const std::optional<GeoPoint>&)> onChoose);

    // The editor of the open picker; none before the first open.
    LocationMapEditor* editor() const { return editor_; }
    QLabel* placeLine() const { return line_; }
    QPushButton* useButton() const { return use_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void refresh();
    void choose(const std::optional<GeoPoint>& place);

    const Preferences& preferences_;
    MainQueue& queue_;
    AnchoredPopover* popover_ = nullptr;
    std::optional<GeoPoint> initial_;
    std::optional<GeoPoint> chosen_;
    std::function<void(const std::optional<GeoPoint>&)> onChoose_;
    LocationMapEditor* editor_ = nullptr;
    QLabel* line_ = nullptr;
    QPushButton* use_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace velk
