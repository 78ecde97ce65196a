#pragma once

#include "Tarnwick/Editor/Session/SizeLevel.h"

#include <QAbstractButton>

namespace tarnwick {

// One of the five size choices on a 38 × 28 tile: a letter "A" growing with the level for
// text, else a bar as thick as the level's line (at most 10 points).
class SizeTile : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr QSize tileSize{38, 28};

    SizeTile(SizeLevel level, bool isText, bool isSelected, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    // Points: the letter's size for text, the bar's height otherwise.
    static double glyphSize(SizeLevel level, bool isText);
    QSize sizeHint() const override { return tileSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SizeLevel m_level;
    bool m_text;
    bool m_selected;
};

} // namespace tarnwick
