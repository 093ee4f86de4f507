#pragma once

#include <QObject>

#include <functional>

class QEvent;
class QWidget;

namespace velk {

// Tells a settings page when it comes into view and when it leaves it
// (another tab chosen, the window shown or closed), once per change. The
// page owns it.
class TabVisibility final : public QObject {
public:
    TabVisibility(QWidget* page, std::function<void()> shown, std::function<void()> hidden = {});
    bool showing() const { return showing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> shown_, hidden_;
    bool showing_ = false;
};

}  // namespace velk
