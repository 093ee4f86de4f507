#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QAbstractSpinBox>

namespace velk {

// The pattern length in bars: a number field with arrows. Typing moves only
// the arrows; the end of the edit, an arrow key or an arrow click commits
// (clamped to 1...100000, and only a different value), and a length
// changed elsewhere never replaces the text being typed. Only view sources
// include this header.
class DrumLengthControl final : public QAbstractSpinBox {
public:
    explicit DrumLengthControl(QWidget* parent = nullptr);
    // The pattern's length now; the text follows unless it is being edited.
    void setBars(std::int64_t bars);
    std::int64_t bars() const { return bars_; }
    // What the arrows stand at.
    std::int64_t arrowsValue() const { return arrows_; }
    // Called with each committed length.
    std::function<void(std::int64_t)> onCommit;

    QValidator::State validate(QString& input, int& pos) const override;
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    void commit(std::int64_t shown, std::optional<std::int64_t> write);
    std::int64_t bars_ = 1;
    std::int64_t arrows_ = 1;
};

}  // namespace velk
