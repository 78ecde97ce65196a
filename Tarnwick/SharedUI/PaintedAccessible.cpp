/*
 * Presents the painted parts of a widget as accessible children. child() creates small proxies on
 * demand and registers them; a proxy stores just its owner and index, and forwards questions to
 * the owner's virtual methods once isValid() has passed. Proxies stay registered when the element
 * count shrinks and answer as invalid until it grows again. The owner's destructor deletes them,
 * so their plain owner pointer does not outlive it.
 */
#include "Tarnwick/SharedUI/PaintedAccessible.h"

#include <QAccessibleActionInterface>

namespace tarnwick {

namespace {

class PaintedElement final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PaintedElement(PaintedAccessible* owner, int index) : m_owner(owner), m_index(index) { }

    // The owner is tested first because counting the elements may need the widget, which can
    // already be gone.
    bool isValid() const override { return m_owner->isValid() && m_index < m_owner->elementCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_owner->window(); }
    QAccessibleInterface* parent() const override { return m_owner; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        return isValid() ? m_owner->elementText(m_index, kind) : QString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect inWidget = m_owner->elementRect(m_index);
        // The owner was constructed with a QWidget, so the cast holds. For a widget at (200, 100)
        // on screen, an element at (10, 5) is reported at (210, 105).
        return inWidget.translated(static_cast<QWidget*>(m_owner->object())->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override
    {
        return isValid() ? m_owner->elementRole(m_index) : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        if (!isValid()) {
            QAccessible::State gone;
            // The flag tells a client that still holds this interface that its element no longer
            // exists.
            gone.invalid = true;
            return gone;
        }
        return m_owner->elementState(m_index);
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // With two base classes the action part lies at its own address, and a void pointer cannot
        // be adjusted later, so the cast must happen here.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return isValid() ? m_owner->elementActions(m_index) : QStringList(); }
    void doAction(const QString& name) override
    {
        // The name is checked against the current actions, since they may have changed after the
        // client listed them.
        if (isValid() && actionNames().contains(name))
            m_owner->doElementAction(m_index, name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const PaintedAccessible* owner() const { return m_owner; }
    int index() const { return m_index; }

private:
    PaintedAccessible* m_owner;
    int m_index;
};

} // namespace

PaintedAccessible::PaintedAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) { }

PaintedAccessible::~PaintedAccessible()
{
    // This has to happen while the owner exists, as the elements point back to it.
    for (const QAccessible::Id id : std::as_const(m_elements))
        QAccessible::deleteAccessibleInterface(id);
}

int PaintedAccessible::childCount() const
{
    return elementCount();
}

QAccessibleInterface* PaintedAccessible::child(int index) const
{
    if (index < 0 || index >= elementCount())
        return nullptr;
    // The elements need a non-const owner to perform actions, while Qt declares child() const.
    auto* self = const_cast<PaintedAccessible*>(this);
    // The list is filled without holes so that a position equals an element's index: asking for
    // child 3 first creates 0 to 3.
    while (m_elements.size() <= index)
        m_elements.append(QAccessible::registerAccessibleInterface(new PaintedElement(self, int(m_elements.size()))));
    return QAccessible::accessibleInterface(m_elements[index]);
}

int PaintedAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* element = dynamic_cast<const PaintedElement*>(child);
    // An element of another widget has a different owner and must not be mistaken for the one with
    // the same index here.
    if (!element || element->owner() != this || element->index() >= elementCount())
        return -1;
    return element->index();
}

QAccessibleInterface* PaintedAccessible::childAt(int x, int y) const
{
    // Qt passes screen coordinates, while elementRect() answers in the widget's.
    const QPoint point = widget()->mapFromGlobal(QPoint(x, y));
    // Later elements are painted above earlier ones.
    for (int i = elementCount() - 1; i >= 0; --i) {
        if (elementRect(i).contains(point))
            return child(i);
    }
    return nullptr;
}

} // namespace tarnwick
