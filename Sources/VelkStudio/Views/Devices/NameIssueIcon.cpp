/*
 * Shows a name report as an icon: DeviceViewValues decides whether there is a sign, and
 * setReport() carries that answer into visibility, picture, tooltip and accessible texts together.
 */
#include "VelkStudio/Views/Devices/NameIssueIcon.hpp"

#include <QColor>

#include "VelkStudio/Composition/Devices/DeviceViewValues.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {
constexpr int nameIssueSize = 14;
}

NameIssueIcon::NameIssueIcon(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("nameIssueIcon"));
    // Brings visibility and texts in line with the empty report from the start.
    setReport({});
}

void NameIssueIcon::setReport(const DeviceNameReport& report) {
    report_ = report;
    const auto sign = DeviceViewValues::nameIssueSign(report);
    setVisible(sign.has_value());
    if (!sign) {
        // Hiding alone would leave the last sign's picture and texts readable through the label's
        // getters, so they are emptied too.
        setPixmap({});
        setToolTip({});
        setAccessibleName({});
        setAccessibleDescription({});
        return;
    }
    const QColor tint(sign->tint.red, sign->tint.green, sign->tint.blue, sign->tint.alpha);
    setPixmap(SymbolIcons::pixmap(sign->symbol, tint, nameIssueSize));
    // Names come from cards and profiles: the tooltip is plain text.
    setToolTip(qs(sign->help).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    setAccessibleName(qs(sign->accessibleName));
    setAccessibleDescription(qs(sign->help));
}

}  // namespace velk
