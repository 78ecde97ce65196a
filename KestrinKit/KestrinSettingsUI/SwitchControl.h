#pragma once

#include "KestrinKit/KestrinSettingsUI/Binding.h"

#include <QAbstractButton>

namespace kestrin {

// The painted on/off switch of settings rows (small size): a capsule track, accent-filled
// when on, with a round knob. Bound: a click writes the binding at once, and a change made
// elsewhere moves the switch.
class SwitchControl : public QAbstractButton {
    Q_OBJECT

public:
    explicit SwitchControl(QWidget* parent = nullptr);
    explicit SwitchControl(Binding<bool> isOn, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // The focus ring shows only when the keyboard brought the focus.
    bool m_keyboardFocus = false;
    Binding<bool> m_binding;
};

} // namespace kestrin
