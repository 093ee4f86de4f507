#pragma once

#include <optional>

#include "VelkStudio/Composition/Collections/CollectionViewValues.hpp"
#include "VelkStudio/Views/ViewFactory.hpp"

class QMenu;
class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;
class CollectionHeaderWidget;

// The band above the library list while a collection is selected: its
// cover (or a placeholder that sets one, or a busy face), name,
// sub-collection count, description with More and Less, the cover failure
// and the actions menu. It follows the selected collection itself.
class CollectionHeaderView {
public:
    // The view belongs to its widget and goes with it.
    static CollectionHeaderView* make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent = nullptr);
    static CollectionHeaderView* of(QWidget* widget);

    QWidget* widget() const;
    // What it shows; none while no collection is selected.
    const std::optional<CollectionHeaderLook>& look() const;
    // The whole description is unfolded.
    bool showsFullDescription() const;
    // Presses More or Less.
    void toggleDescription();
    // The actions menu, open when returned; it deletes itself when closed.
    QMenu* openActionsMenu();
    // Draws what changed now instead of at the next turn of the queue.
    void renderNow();

private:
    explicit CollectionHeaderView(CollectionHeaderWidget* widget) : widget_(widget) {}
    friend class CollectionHeaderWidget;
    CollectionHeaderWidget* widget_;
};

namespace ViewKinds {
inline constexpr ViewKind collectionHeader{"collectionHeader"};
}  // namespace ViewKinds

}  // namespace velk
