/*
 * Gives a view the height and padding of a settings row, with equal stretches above and below that
 * keep it in the middle.
 */
#include "Tarnwick/Onboarding/CardRow.h"

#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QVBoxLayout>

namespace tarnwick {

CardRow::CardRow(QWidget* view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setMinimumHeight(kestrin::SettingsStyle::rowMinimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kestrin::SettingsStyle::rowPadding);
    layout->addStretch(1);
    layout->addWidget(view);
    layout->addStretch(1);
}

} // namespace tarnwick
