#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "VelkCore/Features/Devices/Profiles/DeviceNameChecks.hpp"
#include "VelkStudio/Composition/Devices/DeviceViewValues.hpp"

class QLineEdit;

namespace velk {

class NameIssueIcon;

// The in-place editor of a set or bank name: a line edit and the sign of
// the typed name's report. Return, focus leaving (hiding the field too) and
// Escape end the edit; the placing view hears exactly one `commit` (the
// text as typed) or `cancel`, and removes the field then.
class DeviceRenameField final : public QWidget {
public:
    using Report = std::function<DeviceNameReport(const std::string&)>;

    DeviceRenameField(std::string initial, const std::string& placeholder, Report report,
                      std::function<void(const std::string&)> commit, std::function<void()> cancel,
                      QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    NameIssueIcon* issueIcon() const { return icon_; }
    bool finished() const { return state_.finished(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void finish(bool save, bool blurred);
    void deliver(DeviceRenameEdit::Outcome outcome);
    std::string draft() const;

    DeviceRenameEdit state_;
    Report report_;
    std::function<void(const std::string&)> commit_;
    std::function<void()> cancel_;
    QLineEdit* edit_ = nullptr;
    NameIssueIcon* icon_ = nullptr;
};

}  // namespace velk
