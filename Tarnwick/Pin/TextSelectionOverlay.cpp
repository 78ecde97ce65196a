/*
 * Draws the recognised words over a pin and turns a left drag into a selection of words. The words
 * stay in unit coordinates: boxOf() scales them up for painting and unit() scales mouse points
 * down for picking, so a resized pin needs no new words. A press sets `m_anchor`, and moves and
 * the release select from there until the release drops it.
 */
#include "Tarnwick/Pin/TextSelectionOverlay.h"

#include <QMouseEvent>
#include <QPainter>

namespace tarnwick {

TextSelectionOverlay::TextSelectionOverlay(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::IBeamCursor);
}

void TextSelectionOverlay::setActive(bool active)
{
    m_active = active;
    m_anchor.reset();
    m_words.clear();
    setAttribute(Qt::WA_TransparentForMouseEvents, !active);
    update();
}

void TextSelectionOverlay::setReading(bool reading)
{
    m_reading = reading;
    update();
}

void TextSelectionOverlay::setWords(WordSelection words)
{
    m_words = std::move(words);
    update();
}

void TextSelectionOverlay::selectAll()
{
    m_words.selectAll();
    update();
}

QRectF TextSelectionOverlay::boxOf(qsizetype index) const
{
    const QRectF box = m_words.words().at(index).box;
    // On a widget 400 wide, a box starting at 0.25 is drawn from 100.
    return QRectF(box.x() * width(), box.y() * height(), box.width() * width(), box.height() * height());
}

QPointF TextSelectionOverlay::unit(QPointF point) const
{
    // The lower bound of 1 avoids dividing by zero while the widget has no size.
    return QPointF(point.x() / std::max(width(), 1), point.y() / std::max(height(), 1));
}

void TextSelectionOverlay::paintEvent(QPaintEvent*)
{
    if (!m_active)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_reading) {
        // A thin line along the top while the words are read.
        painter.fillRect(QRectF(0, 0, width(), 3), QColor(10, 132, 255, 200));
        return;
    }
    painter.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < m_words.words().size(); ++i) {
        const QRectF box = boxOf(i).adjusted(-2, -2, 2, 2);
        painter.setBrush(m_words.isSelected(i) ? QColor(10, 132, 255, 110) : QColor(255, 214, 10, 40));
        painter.drawRoundedRect(box, 3, 3);
    }
}

void TextSelectionOverlay::mousePressEvent(QMouseEvent* event)
{
    // Ignored events go on to the parent widget, so a drag still reaches the pin while there are
    // no words.
    if (event->button() != Qt::LeftButton || m_words.isEmpty()) {
        event->ignore();
        return;
    }
    m_anchor = unit(event->position());
    // From a point to itself: a plain click already selects one word.
    m_words.select(*m_anchor, *m_anchor);
    update();
}

void TextSelectionOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_anchor) {
        event->ignore();
        return;
    }
    m_words.select(*m_anchor, unit(event->position()));
    update();
}

void TextSelectionOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_anchor) {
        event->ignore();
        return;
    }
    m_words.select(*m_anchor, unit(event->position()));
    m_anchor.reset();
    update();
}

} // namespace tarnwick
