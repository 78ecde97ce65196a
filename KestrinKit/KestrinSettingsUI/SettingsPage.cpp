/*
 * Builds a scroll area around a canvas with a width-limited column, and keeps a stretch as the
 * last item of that column so that added widgets pack to the top.
 */
#include "KestrinKit/KestrinSettingsUI/SettingsPage.h"

#include "KestrinKit/KestrinSettingsUI/CentredColumnLayout.h"

#include <QVBoxLayout>

namespace kestrin {

SettingsPage::SettingsPage(QWidget* parent)
    : QScrollArea(parent)
    , m_column(new QWidget)
    , m_content(new QVBoxLayout(m_column))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundRole(QPalette::Base);
    viewport()->setBackgroundRole(QPalette::Base);

    auto* canvas = new QWidget;
    canvas->setBackgroundRole(QPalette::Base);
    new CentredColumnLayout(m_column, maximumColumnWidth, canvas);

    m_content->setContentsMargins(insets);
    m_content->setSpacing(spacing);
    m_content->addStretch(1);
    setWidget(canvas);
}

void SettingsPage::addWidget(QWidget* child)
{
    // The last slot belongs to the stretch: with two widgets added count() is 3, and the third
    // goes in at index 2, before it.
    m_content->insertWidget(m_content->count() - 1, child);
}

} // namespace kestrin
