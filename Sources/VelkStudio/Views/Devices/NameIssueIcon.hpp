#pragma once

#include <QLabel>

#include "VelkCore/Features/Devices/Profiles/DeviceNameChecks.hpp"

namespace velk {

// The stop or warning sign beside a typed set or bank name. Hidden, and so
// taking no room in its row, while the report is clean.
class NameIssueIcon final : public QLabel {
public:
    explicit NameIssueIcon(QWidget* parent = nullptr);
    void setReport(const DeviceNameReport& report);
    const DeviceNameReport& report() const { return report_; }

private:
    DeviceNameReport report_;
};

}  // namespace velk
