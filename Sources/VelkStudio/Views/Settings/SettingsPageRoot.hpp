#pragma once

// Included only by this folder's sources: the widget a tab's view belongs to.

#include <QWidget>

#include <memory>

namespace velk {

template <class View>
class SettingsPageRoot final : public QWidget {
public:
    using QWidget::QWidget;
    std::unique_ptr<View> view;

    // Makes the root and its view (which builds its rows into the root).
    template <class... Args>
    static View* make(QWidget* parent, Args&&... args) {
        auto* root = new SettingsPageRoot(parent);
        root->view.reset(new View(root, std::forward<Args>(args)...));
        return root->view.get();
    }
    static View* of(QWidget* widget) {
        auto* root = dynamic_cast<SettingsPageRoot*>(widget);
        return root ? root->view.get() : nullptr;
    }
};

}  // namespace velk
