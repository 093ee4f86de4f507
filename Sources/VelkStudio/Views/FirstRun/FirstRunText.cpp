/*
 * Derives fonts from a base font by style and weight, and builds the labels and buttons that use
 * them. It stores nothing, so two calls with the same arguments give equal fonts.
 */
#include "VelkStudio/Views/FirstRun/FirstRunText.hpp"

#include <QFont>
#include <QLabel>
#include <QPushButton>

#include "VelkStudio/Views/PanelComponents.hpp"

namespace velk {

QFont FirstRunText::font(const QFont& base, Style style, Weight weight) {
    // Steps of the desktop's type scale, against a body size of 1.
    double scale = 1.0;
    switch (style) {
    case Style::title2: scale = 1.55; break;
    case Style::headline: scale = 1.0; break;
    case Style::body: scale = 1.0; break;
    case Style::callout: scale = 0.93; break;
    case Style::caption: scale = 0.85; break;
    }
    QFont scaled = base;
    // A font sized in pixels reports a point size of -1 and keeps its size. A 10-point base in
    // title2 becomes 15.5.
    if (scaled.pointSizeF() > 0) scaled.setPointSizeF(scaled.pointSizeF() * scale);
    // An explicit regular looks the same as the default argument, so a headline is bold in both
    // cases; semibold is kept.
    if (style == Style::headline && weight == Weight::regular) weight = Weight::bold;
    scaled.setWeight(weight == Weight::bold       ? QFont::Bold
                     : weight == Weight::semibold ? QFont::DemiBold
                                                  : QFont::Normal);
    return scaled;
}

QLabel* FirstRunText::label(const QString& text, Style style, QWidget* parent, bool secondary) {
    QLabel* made = secondary ? secondaryLabel(text, parent) : new QLabel(text, parent);
    made->setTextFormat(Qt::PlainText);
    made->setWordWrap(true);
    made->setFont(font(made->font(), style));
    return made;
}

QPushButton* FirstRunText::button(const QString& title, const char* name, QWidget* parent, bool isDefault) {
    auto* made = new QPushButton(title, parent);
    made->setObjectName(QString::fromLatin1(name));
    // Qt makes dialog buttons auto-default, which would let a focused one take Return.
    made->setAutoDefault(false);
    made->setDefault(isDefault);
    return made;
}

}  // namespace velk
