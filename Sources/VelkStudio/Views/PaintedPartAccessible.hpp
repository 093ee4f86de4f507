#pragma once

// The accessible face of a part a widget paints itself (a step cell, a
// piano-roll note). Names Qt types; only view sources include it.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace velk {

// A pressable part of `Owner` with no object and no children of its own: it
// answers what every such part answers alike and leaves its words, frame,
// state and actions to the part. It stands while its owner does.
template <typename Owner>
class PaintedPartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit PaintedPartAccessible(Owner* owner) : owner_(owner) {}
    bool isValid() const override { return owner_ != nullptr; }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::Button; }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    QPointer<Owner> owner_;
};

}  // namespace velk
