#pragma once

// A tag on a capsule with a cross that removes it: the one-sample tag
// editor's chips and the several-samples tag counts. Names Qt types; only
// the inspector's sources include it.

#include <QWidget>

#include <functional>
#include <string>

namespace velk {

class TagChip final : public QWidget {
public:
    // `text` is elided beyond `textWidth` points; the cross is named
    // `removeName` for assistive technology.
    TagChip(const std::string& text, const std::string& removeName, int textWidth, const std::function<void()>& remove,
            QWidget* parent);
    const std::string& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string text_;
};

}  // namespace velk
