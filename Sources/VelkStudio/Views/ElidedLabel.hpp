#pragma once

#include <QLabel>
#include <QString>

namespace velk {

// A one-line plain-text label that shortens its text with an ellipsis to
// the width it is given and shows the text whole in its tooltip. It asks
// for the whole text's width and settles for an ellipsis, so a row of them
// never runs past its edge. Only view sources include this header.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    // `line` is what the label shows, shortened; `whole` its tooltip.
    void setTexts(const QString& line, const QString& whole);
    const QString& line() const { return line_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    QString line_;
};

}  // namespace velk
