#pragma once

// The main window's map mode: the sound map (or a placeholder until the
// first analysis) with the controls, the legend, the hover caption, the
// few-dots banner, the searching badge and the lasso selection bar laid
// over it. The panel follows the model in one observation; the bridge
// pushes into the map only what the map revision says changed.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "VelkStudio/Composition/Window/MainWindowValues.hpp"
#include "VelkStudio/Composition/Map/MapPanelValues.hpp"
#include "VelkStudio/Views/Map/MapOverlays.hpp"
#include "VelkStudio/Views/ViewFactory.hpp"

class QLabel;

namespace velk {

struct AppEnvironment;
class MainQueue;
class MapBridge;
class MapView;

class MapPanel final : public QWidget {
public:
    enum class Backend { automatic, painter };

    MapPanel(const AppEnvironment& environment, MainQueue& queue, QWidget* parent, Backend backend = Backend::automatic);
    ~MapPanel() override;
    static MapPanel* of(QWidget* widget);
    // The map's own background, light or dark with the palette.
    static QColor background(const QPalette& palette);

    // Opaque floating panels when transparency is reduced or contrast raised.
    void setAccessibility(AccessibilityPreferences preferences);
    // A card the window lays over the map for a while (the tour's), in the
    // panel's coordinates, or none: while it shows, a fit keeps the dots
    // clear of it as of the controls and the legend.
    void keepClearOf(std::optional<QRect> card);
    void renderNow();
    // The view is made now (or with the next snapshot) though the panel is
    // hidden; otherwise it waits for the panel to show.
    void prepareView();

    struct Shown {
        bool map = false;
        std::optional<std::string> placeholder;
        bool spinner = false;
        std::optional<MapControls::Shown> controls;
        std::optional<MapPanelValues::Legend> legend;
        std::optional<MapPanelValues::Caption> caption;
        std::optional<FewDotsBanner::Shown> banner;
        std::optional<std::int64_t> selectionBar;
        bool badge = false;
    };
    Shown shown() const;

    // None while the placeholder shows, and until the panel first shows or
    // the view is asked for: it opens the graphics driver.
    MapView* map() const;
    MapBridge* bridge() const;
    MapControls& controls() const;
    ClusterLegend& legend() const;
    HoverCaption& caption() const;
    FewDotsBanner& banner() const;
    MapSelectionBar& selectionBar() const;
    QWidget* placeholder() const;
    QWidget* badge() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velk
