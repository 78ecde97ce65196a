#pragma once

#include <QToolButton>

#include <functional>

namespace tarnwick {

// A symbol button of the picture bar: the whole 28 × 24 pill takes the click, not only the
// glyph. Help text and accessible name are the same text. Tinted, it stands on an accent
// capsule (the current choice of a row). It never takes the keyboard.
class BarIcon : public QToolButton {
    Q_OBJECT

public:
    static constexpr QSize iconSize{28, 24};

    BarIcon(const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    bool isTinted() const { return m_tinted; }
    void setTinted(bool tinted);

    QSize sizeHint() const override { return iconSize; }
    QSize minimumSizeHint() const override { return iconSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString m_symbol;
    bool m_tinted = false;
};

} // namespace tarnwick
