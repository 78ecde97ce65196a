#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace tarnwick {

// The two-sided Video/GIF switch; its thumb slides to the side chosen. Assistive tools see
// its two sides as buttons, the chosen one selected; from the keyboard, Left and Right
// press a side and Space the other one.
class KindSwitch final : public QWidget {
    Q_OBJECT

public:
    explicit KindSwitch(QWidget* parent = nullptr);

    bool makesGIF() const { return m_makesGIF; }
    // Moves the thumb; says nothing.
    void setMakesGIF(bool gif);
    // The side's rectangle: Video first, then GIF.
    QRect side(bool gif) const;
    // Presses a side, as a click on it does.
    void press(bool gif);
    static QString title(bool gif);

    QSize sizeHint() const override;

signals:
    // A side was pressed, the one already chosen too.
    void chosen(bool gif);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int sideWidth(bool gif) const;

    bool m_makesGIF = false;
    QVariantAnimation m_thumb;
};

} // namespace tarnwick
