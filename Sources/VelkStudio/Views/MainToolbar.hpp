#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "VelkStudio/Composition/Window/ToolbarValues.hpp"

class QAbstractButton;
class QLineEdit;
class QMenu;
class QToolButton;

namespace velk {

struct AppEnvironment;
class MainQueue;

// The strip over the main column: the view picker, the search field, the
// project tempo and key, the preview volume, the six toggles (or the "View
// Options" menu when the column is narrower than 1400) and, while the
// inspector floats, its toggle. Every choice comes from the model; the strip
// follows it once per main-queue turn.
class MainToolbar final : public QWidget {
public:
    MainToolbar(const AppEnvironment& environment, MainQueue& queue, QWidget* parent = nullptr);
    ~MainToolbar() override;
    MainToolbar(const MainToolbar&) = delete;
    MainToolbar& operator=(const MainToolbar&) = delete;

    // The toolbar inside `window`; none when it has none.
    static MainToolbar* in(QWidget* window);

    // What it shows now.
    struct Shown {
        ToolbarLayout layout;
        std::string searchPlaceholder;
        int searchWidth = 0;
        std::optional<std::string> project;  // the summary; none: the icon alone
        std::string volumeSymbol;
    };
    Shown shown() const;
    // The main column's width the layout follows (750 until measured).
    double mainWidth() const;
    // Draws what changed now instead of at the next turn of the queue.
    void renderNow();

    // Its parts, for tools and tests.
    QAbstractButton* viewSegment(ViewMode mode) const;
    QLineEdit* searchField() const;
    QToolButton* projectButton() const;
    QWidget* projectEditor() const;
    QToolButton* volumeButton() const;
    QWidget* volumePanel() const;
    QToolButton* viewOptionsButton() const;
    QMenu* viewOptionsMenu() const;
    QToolButton* toggle(SecondaryControlID id) const;
    QToolButton* inspectorToggle() const;
    // The volume button's memory between clicks.
    const VolumeValues::ButtonState& volumeState() const;
    // The panel closes as when the application stops being the active one.
    void applicationDeactivated();

    // Runs just before the inspector toggle shows or hides the inspector, so
    // the window can move the floating card with the toggle's motion.
    std::function<void()> onInspectorToggle;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velk
