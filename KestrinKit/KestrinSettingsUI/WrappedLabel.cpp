/*
 * Caches QLabel's text measurements: two heights by width and both size hints. Each query first
 * compares the text with the one measured last and drops the cache on a difference; changeEvent
 * drops it when font, style or contents rectangle change.
 */
#include "KestrinKit/KestrinSettingsUI/WrappedLabel.h"

#include <QEvent>

namespace kestrin {

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void WrappedLabel::forget() const
{
    m_width[0] = m_width[1] = -1;
    m_sizeHint = m_minimumSizeHint = QSize();
    m_measured = text();
}

int WrappedLabel::heightForWidth(int width) const
{
    // QLabel's setText is not virtual, so a new text is noticed here by comparison.
    if (m_measured != text())
        forget();
    for (int i = 0; i < 2; ++i)
        if (m_width[i] == width)
            return m_height[i];
    // Two widths: the one a layout tries and the one it settles on.
    m_width[1] = m_width[0];
    // The newest width takes slot 0: after 300 and 280, asking for 260 drops 300.
    m_height[1] = m_height[0];
    m_width[0] = width;
    m_height[0] = QLabel::heightForWidth(width);
    return m_height[0];
}

QSize WrappedLabel::sizeHint() const
{
    if (m_measured != text())
        forget();
    if (!m_sizeHint.isValid())
        m_sizeHint = QLabel::sizeHint();
    return m_sizeHint;
}

QSize WrappedLabel::minimumSizeHint() const
{
    if (m_measured != text())
        forget();
    if (!m_minimumSizeHint.isValid())
        m_minimumSizeHint = QLabel::minimumSizeHint();
    return m_minimumSizeHint;
}

void WrappedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::ContentsRectChange)
        forget();
    QLabel::changeEvent(event);
}

} // namespace kestrin
