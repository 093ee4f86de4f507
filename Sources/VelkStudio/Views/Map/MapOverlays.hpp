#pragma once

// The floating panels the sound map panel lays over the map: the controls
// strip with its settings popover, the legend, the hover caption, the
// few-dots banner and the lasso selection bar. Each holds no state of its
// own: `render` reads the model (inside the panel's observation) and every
// control calls the model's operations.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/EmptyListState.hpp"
#include "VelkStudio/Composition/Map/MapPanelValues.hpp"

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QWidget;

namespace velk {

struct AppEnvironment;
class AnchoredPopover;
class PanelSurface;

class MapControls {
public:
    MapControls(const AppEnvironment& environment, QWidget* parent);
    PanelSurface* widget() const { return surface_; }
    void render();

    struct Shown {
        std::string title;
        bool hoverToPlay = false;
        bool operator==(const Shown&) const = default;
    };
    const Shown& shown() const { return shown_; }

    QCheckBox* hoverToggle() const { return hover_; }
    QToolButton* settingsButton() const { return settings_; }
    AnchoredPopover* popover() const { return popover_; }
    QSpinBox* stepper() const { return stepper_; }
    QRadioButton* colorChoice(MapColorMode mode) const;
    QToolButton* layoutButton() const { return layout_; }
    QPushButton* rebuildButton() const { return rebuild_; }
    QLabel* groupLabel() const { return groupLabel_; }
    void openSettings();

private:
    void buildPopover();
    const AppEnvironment& environment_;
    PanelSurface* surface_ = nullptr;
    QCheckBox* hover_ = nullptr;
    QToolButton* settings_ = nullptr;
    AnchoredPopover* popover_ = nullptr;
    QLabel* groupLabel_ = nullptr;
    QSpinBox* stepper_ = nullptr;
    std::map<MapColorMode, QRadioButton*> colors_;
    QToolButton* layout_ = nullptr;
    QPushButton* rebuild_ = nullptr;
    Shown shown_;
};

// Clusters, a ramp or one row per colour; the rows scroll past 190 points.
class ClusterLegend {
public:
    explicit ClusterLegend(QWidget* parent);
    PanelSurface* widget() const { return surface_; }
    void show(const MapPanelValues::Legend& legend);
    const MapPanelValues::Legend& shown() const { return shown_; }
    // The rows' scroll area; none in the gradient form.
    QScrollArea* list() const { return list_; }
    // The rows' own height, measured.
    int contentHeight() const;

private:
    PanelSurface* surface_ = nullptr;
    QWidget* body_ = nullptr;
    QScrollArea* list_ = nullptr;
    MapPanelValues::Legend shown_;
    bool built_ = false;
};

class HoverCaption {
public:
    explicit HoverCaption(QWidget* parent);
    PanelSurface* widget() const { return surface_; }
    void show(const std::optional<MapPanelValues::Caption>& caption);
    const std::optional<MapPanelValues::Caption>& shown() const { return shown_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* folderLabel() const { return folder_; }

private:
    PanelSurface* surface_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* folder_ = nullptr;
    std::optional<MapPanelValues::Caption> shown_;
};

class FewDotsBanner {
public:
    FewDotsBanner(const AppEnvironment& environment, QWidget* parent);
    PanelSurface* widget() const { return surface_; }
    void render();

    struct Shown {
        std::string phrase;
        std::vector<std::string> actions;
        bool operator==(const Shown&) const = default;
    };
    const std::optional<Shown>& shown() const { return shown_; }
    // The action buttons in order.
    std::vector<QPushButton*> buttons() const;

private:
    const AppEnvironment& environment_;
    PanelSurface* surface_ = nullptr;
    QLabel* phrase_ = nullptr;
    std::vector<EmptyListState::Action> actions_;
    std::optional<Shown> shown_;
};

class MapSelectionBar {
public:
    MapSelectionBar(const AppEnvironment& environment, QWidget* parent);
    PanelSurface* widget() const { return surface_; }
    void render();
    std::int64_t shownCount() const { return count_; }

    QLabel* countLabel() const { return countLabel_; }
    QPushButton* copyButton() const { return copy_; }
    QToolButton* collectionButton() const { return collection_; }
    QPushButton* favoriteButton() const { return favorite_; }
    QPushButton* tagButton() const { return tag_; }
    QPushButton* hideButton() const { return hide_; }
    QToolButton* clearButton() const { return clear_; }
    // Fills the "Add to Collection" menu as it opens.
    void fillCollectionMenu();

private:
    std::vector<std::int64_t> ids() const;
    const AppEnvironment& environment_;
    PanelSurface* surface_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QPushButton* copy_ = nullptr;
    QToolButton* collection_ = nullptr;
    QMenu* collectionMenu_ = nullptr;
    QPushButton* favorite_ = nullptr;
    QPushButton* tag_ = nullptr;
    QPushButton* hide_ = nullptr;
    QToolButton* clear_ = nullptr;
    std::int64_t count_ = 0;
};

}  // namespace velk
