/*
 * Qt asks the registered factory for an accessible interface by class name, and the factory wraps
 * the button in an adapter typed to its class. The adapter keeps no state of its own: role, state
 * and press go straight to the live button, so a change there shows at the next query.
 */
#include "Tarnwick/Editor/Styles/Bars/BarButtonAccessibility.h"

#include "Tarnwick/Editor/Styles/Bars/CapsuleButton.h"
#include "Tarnwick/Editor/Styles/Bars/ClickableHost.h"
#include "Tarnwick/Editor/Styles/Bars/StyleButton.h"

#include <QAccessibleWidget>

#include <mutex>

namespace tarnwick::BarButtonAccessibility {

namespace {

// Every bar button answers isEnabled() and accessibilityPress(); only capsules can be choices.
template <typename Button>
class Accessible final : public QAccessibleWidget {
public:
    explicit Accessible(Button* button) : QAccessibleWidget(button, QAccessible::Button) { }

    QAccessible::Role role() const override
    {
        if constexpr (std::is_same_v<Button, CapsuleButton>)
            if (button()->isChoice())
                return QAccessible::RadioButton;
        return QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // The base state reads QWidget's own flag. CapsuleButton keeps a separate one behind an
        // isEnabled() that hides QWidget's, so it is asked through the concrete type.
        state.disabled = !button()->isEnabled();
        state.focusable = false;
        if constexpr (std::is_same_v<Button, CapsuleButton>) {
            if (button()->isChoice()) {
                state.checkable = true;
                state.checked = button()->isSelected();
            }
        }
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& name) override
    {
        // Other action names are ignored, since the base class's actions are not offered either.
        if (name == pressAction())
            button()->accessibilityPress();
    }

private:
    // Sound only because make() matches the class name before it picks Button.
    Button* button() const { return static_cast<Button*>(widget()); }
};

QAccessibleInterface* make(const QString& className, QObject* object)
{
    if (className == QLatin1StringView(CapsuleButton::staticMetaObject.className()))
        return new Accessible<CapsuleButton>(static_cast<CapsuleButton*>(object));
    if (className == QLatin1StringView(StyleButton::staticMetaObject.className()))
        return new Accessible<StyleButton>(static_cast<StyleButton*>(object));
    if (className == QLatin1StringView(ClickableHost::staticMetaObject.className()))
        return new Accessible<ClickableHost>(static_cast<ClickableHost*>(object));
    // Null tells Qt that this factory does not handle the class, so the lookup goes on.
    return nullptr;
}

} // namespace

void install()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(make); });
}

} // namespace tarnwick::BarButtonAccessibility
