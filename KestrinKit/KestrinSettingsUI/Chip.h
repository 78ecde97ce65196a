#pragma once

#include <QAbstractButton>
#include <QIcon>

#include <functional>

namespace kestrin {

// A small capsule toggle: an optional symbol and a title, accent-coloured when on. It never
// flips itself: a click runs the action and the caller decides.
class Chip : public QAbstractButton {
    Q_OBJECT

public:
    Chip(const QString& title, const QIcon& symbol, bool on, std::function<void()> action, QWidget* parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    QColor labelColor() const;
    QColor fillColor() const;
    QColor borderColor() const;
    // Where the title starts.
    int titleX() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QIcon m_symbol;
    bool m_on;
};

} // namespace kestrin
