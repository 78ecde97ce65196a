#pragma once

#include "Tarnwick/EditorModel/Model/RGBA.h"

#include <QAbstractButton>

namespace tarnwick {

// One palette colour: a 20-point disc, marked with a ring of its own colour when chosen.
class Swatch : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int side = 20;

    Swatch(const RGBA& color, int position, bool isChosen, QWidget* parent = nullptr);

    const RGBA& color() const { return m_color; }
    bool isChosen() const { return m_chosen; }
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    RGBA m_color;
    bool m_chosen;
};

} // namespace tarnwick
