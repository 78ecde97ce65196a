#pragma once

#include <QAbstractButton>

namespace kestrin {

// The kit's compact rounded button: 26 pixels high, medium 12-pixel text. Prominent: white
// on the accent colour; otherwise on the field fill, in red for a destructive action. Drawn
// at 40 % while disabled and 70 % while pressed.
class PillButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Role { normal, destructive };

    explicit PillButton(const QString& text, bool prominent = false, Role role = Role::normal,
                        QWidget* parent = nullptr);

    bool prominent() const { return m_prominent; }
    Role role() const { return m_role; }
    // The label's colour and the fill as drawn now.
    QColor labelColor() const;
    QColor fillColor() const;
    qreal drawnOpacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // The focus ring shows only when the keyboard brought the focus.
    bool m_keyboardFocus = false;
    bool m_prominent;
    Role m_role;
};

} // namespace kestrin
