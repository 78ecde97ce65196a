#pragma once

#include "Tarnwick/Pin/WordSelection.h"

#include <QWidget>

#include <optional>

namespace tarnwick {

// Selectable text over a pin: while it is on, the recognised words are marked faintly and a
// drag selects a run of them, as in a text editor; while it is off it is invisible and lets
// every mouse event through to the pin.
class TextSelectionOverlay : public QWidget {
    Q_OBJECT

public:
    explicit TextSelectionOverlay(QWidget* parent);

    // On: the words can be selected (and are marked once there are any); off: the selection
    // is dropped, the words are kept for the next time.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Whether the words are being read.
    void setReading(bool reading);
    bool isReading() const { return m_reading; }
    void setWords(WordSelection words);
    const WordSelection& words() const { return m_words; }
    QString selectedText() const { return m_words.selectedText(); }
    void selectAll();

    // A word's box in this widget's coordinates.
    QRectF boxOf(qsizetype index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF unit(QPointF point) const;

    bool m_active = false;
    bool m_reading = false;
    WordSelection m_words;
    std::optional<QPointF> m_anchor;
};

} // namespace tarnwick
