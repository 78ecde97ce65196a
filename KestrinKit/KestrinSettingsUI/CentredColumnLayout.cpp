/*
 * Gives a single item the full height of the space and a width capped at a maximum, centred in
 * what is left over. The layout owns its item: addWidget() wraps the column and passes it to
 * addItem(), which deletes the one before, while takeAt() hands ownership to the caller.
 */
#include "KestrinKit/KestrinSettingsUI/CentredColumnLayout.h"

#include <QWidgetItem>

namespace kestrin {

CentredColumnLayout::CentredColumnLayout(QWidget* column, int maximumWidth, QWidget* parent)
    : QLayout(parent)
    , m_maximumWidth(maximumWidth)
{
    setContentsMargins(0, 0, 0, 0);
    addWidget(column);
}

CentredColumnLayout::~CentredColumnLayout()
{
    delete m_item;
}

void CentredColumnLayout::addItem(QLayoutItem* item)
{
    delete m_item;
    m_item = item;
}

QLayoutItem* CentredColumnLayout::itemAt(int index) const
{
    return index == 0 ? m_item : nullptr;
}

QLayoutItem* CentredColumnLayout::takeAt(int index)
{
    if (index != 0 || !m_item)
        return nullptr;
    return std::exchange(m_item, nullptr);
}

int CentredColumnLayout::count() const
{
    return m_item ? 1 : 0;
}

void CentredColumnLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (!m_item)
        return;
    const int width = std::min(rect.width(), m_maximumWidth);
    // With a maximum of 600, a space 1000 wide puts the column 200 from its left edge; a space 400
    // wide is filled from edge to edge.
    m_item->setGeometry(QRect(rect.x() + (rect.width() - width) / 2, rect.y(), width, rect.height()));
}

QSize CentredColumnLayout::sizeHint() const
{
    if (!m_item)
        return {};
    const QSize hint = m_item->sizeHint();
    return {std::min(hint.width(), m_maximumWidth), hint.height()};
}

QSize CentredColumnLayout::minimumSize() const
{
    return m_item ? m_item->minimumSize() : QSize();
}

bool CentredColumnLayout::hasHeightForWidth() const
{
    return m_item && m_item->hasHeightForWidth();
}

int CentredColumnLayout::heightForWidth(int width) const
{
    // Call only when hasHeightForWidth() is true, which implies an item. The cap matches
    // setGeometry(), so the height belongs to the width really given.
    return m_item->heightForWidth(std::min(width, m_maximumWidth));
}

Qt::Orientations CentredColumnLayout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

} // namespace kestrin
