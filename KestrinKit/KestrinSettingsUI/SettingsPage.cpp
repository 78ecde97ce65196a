#include "KestrinKit/KestrinSettingsUI/SettingsPage.h"

#include <QHBoxLayout>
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
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->setSpacing(0);
    m_column->setMaximumWidth(maximumColumnWidth);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addWidget(m_column, 0, Qt::AlignHCenter | Qt::AlignTop);

    m_content->setContentsMargins(insets);
    m_content->setSpacing(spacing);
    m_content->addStretch(1);
    setWidget(canvas);
}

void SettingsPage::addWidget(QWidget* child)
{
    m_content->insertWidget(m_content->count() - 1, child);
}

} // namespace kestrin
