#pragma once

#include <QAccessibleWidget>
#include <QList>

namespace tarnwick {

// The interface of a widget that paints parts which assistive tools should see as elements
// of their own (the sides of a switch, the handles of a strip, the tiles of a grid). The
// elements have no objects: each is an index, and every question about it is asked of the
// widget's interface again, so the elements follow the widget's state without being told.
// An index past the current count is an element that is gone.
class PaintedAccessible : public QAccessibleWidget {
public:
    PaintedAccessible(QWidget* widget, QAccessible::Role role);
    ~PaintedAccessible() override;
    PaintedAccessible(const PaintedAccessible&) = delete;
    PaintedAccessible& operator=(const PaintedAccessible&) = delete;

    // The painted elements stand for the widget's children.
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    virtual int elementCount() const = 0;
    virtual QAccessible::Role elementRole(int index) const = 0;
    virtual QString elementText(int index, QAccessible::Text kind) const = 0;
    // In the widget's coordinates.
    virtual QRect elementRect(int index) const = 0;
    virtual QAccessible::State elementState(int index) const = 0;
    virtual QStringList elementActions(int index) const = 0;
    virtual void doElementAction(int index, const QString& action) = 0;

private:
    // Registered with QAccessible, which owns them until this interface lets them go.
    mutable QList<QAccessible::Id> m_elements;
};

} // namespace tarnwick
