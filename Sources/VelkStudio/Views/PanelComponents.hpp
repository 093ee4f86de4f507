#pragma once

#include <functional>
#include <string>

#include <QCheckBox>
#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace velk {

// Small widgets the views of several areas share. This header names Qt
// types; only view sources include it.

// The icon-only play and stop button of the drum and melody drawers.
class DrawerPlayButton final : public QToolButton {
public:
    explicit DrawerPlayButton(QWidget* parent = nullptr);
    void update(bool isPlaying, bool isEnabled, const std::string& playHelp, const std::string& stopHelp,
                std::function<void()> action);
    // The symbol shown ("play.fill" or "stop.fill").
    const std::string& symbol() const { return symbol_; }

private:
    std::function<void()> action_;
    std::string symbol_;
};

// The export sheets' file-name template: a field and a button per token.
class FileNameSection final : public QWidget {
public:
    explicit FileNameSection(QWidget* parent = nullptr);
    void setTemplate(const std::string& text);
    std::string templateText() const;
    // Called with the new template after a button or an edit changed it.
    std::function<void(const std::string&)> onChange;
    // Presses the button of `token` ("bpm"), or "Reset".
    void press(const std::string& token);

private:
    QLineEdit* field_ = nullptr;
};

// A checkbox with a mixed state: a click runs the action, and the owner's
// next update sets the state it really has.
class MixedStateCheckbox final : public QCheckBox {
public:
    explicit MixedStateCheckbox(QWidget* parent = nullptr);
    void update(const std::string& title, Qt::CheckState state, std::function<void()> action);

protected:
    void nextCheckState() override;

private:
    std::function<void()> action_;
};

// A label in the secondary style: the text colour, faded.
QLabel* secondaryLabel(const QString& text, QWidget* parent);

// A plain horizontal line in the palette's mid tone, between stacked parts.
QFrame* dividerLine(QWidget* parent);

// A frame that hangs from a button and closes at a click outside it. The
// click that closes it on its own button is not replayed, so it does not
// open it again.
class AnchoredPopover final : public QFrame {
public:
    explicit AnchoredPopover(QWidget* parent);
    // Under `anchor`'s leading edge, kept on its screen.
    void showBelow(QWidget* anchor);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> anchor_;
};

// The surface of a floating panel: the window colour with a one-point edge
// when it must be opaque, a translucent fill otherwise. `radius` 0 draws a
// capsule.
class PanelSurface final : public QWidget {
public:
    explicit PanelSurface(QWidget* parent = nullptr, double radius = 12);
    void setOpaque(bool opaque);
    bool isOpaque() const { return opaque_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    bool opaque_ = false;
};

// An indeterminate progress indicator: spokes turning while it shows.
class BusyIndicator final : public QWidget {
public:
    BusyIndicator(int size, QWidget* parent);
    // Whether its spokes turn: while it shows, outside snapshot runs.
    bool isTurning() const { return timer_.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int spokes = 8;
    int size_;
    int step_ = 0;
    QTimer timer_;
};

}  // namespace velk
