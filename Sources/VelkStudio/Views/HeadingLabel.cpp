/*
 * Gives marked labels the accessible heading role: markHeading sets a property on the label, and
 * an accessibility factory, installed once per process, answers for labels that carry it.
 */
#include "VelkStudio/Views/HeadingLabel.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace velk {

namespace {

class HeadingAccessible final : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Heading) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            if (!name.isEmpty()) return name;
            if (auto* label = qobject_cast<QLabel*>(widget())) return label->text();
        }
        return QAccessibleWidget::text(kind);
    }
};

// Returning null leaves the object to Qt's other factories. Qt asks with the class name and then
// its base classes, so a QLabel subclass gets here too.
QAccessibleInterface* headingFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QLabel") || !object || !object->property("velkHeading").toBool()) return nullptr;
    return new HeadingAccessible(static_cast<QWidget*>(object));
}

}  // namespace

void markHeading(QLabel* label) {
    static const bool installed = [] {
        QAccessible::installFactory(headingFactory);
        return true;
    }();
    (void)installed;
    label->setProperty("velkHeading", true);
}

}  // namespace velk
