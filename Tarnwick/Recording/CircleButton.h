#pragma once

#include <QAbstractButton>

namespace tarnwick {

// A 28-point round button of the recording's panels: a symbol on a faint disc that shows
// while the button is on, or while the pointer is over it. The title is its tooltip and
// accessible name. Checkable buttons are toggles whose symbol may change with their state.
class CircleButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int side = 28;

    // The disc's opacity of the ink: off and on (checked), each without and with the pointer.
    struct Discs {
        qreal off = 0;
        qreal offHovered = 0.1;
        qreal on = 0;
        qreal onHovered = 0.1;
    };

    CircleButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    // The symbol shown while off; the on symbol when empty.
    void setOffSymbol(const QString& symbol);
    void setTitle(const QString& title);
    // What assistive tools read as the button's value ("On" or "Off" for a toggle).
    void setAccessibleValue(const QString& value);
    QString accessibleValue() const { return m_accessibleValue; }
    void setDiscs(Discs discs);
    // Off symbols drawn dimmed in the secondary ink.
    void setDimmedWhenOff(bool dimmed) { m_dimmedWhenOff = dimmed; }

    QString shownSymbol() const;
    qreal discOpacity() const;
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override { return QSize(side, side); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint& position) const override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The content over the disc; the symbol by default.
    virtual void paintContent(QPainter& painter);

private:
    QString m_symbol;
    QString m_offSymbol;
    QString m_accessibleValue;
    Discs m_discs;
    bool m_dimmedWhenOff = false;
    bool m_hovered = false;
};

} // namespace tarnwick
