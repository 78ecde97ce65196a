/*
 * Puts a 22-pixel IconTile and a wrapping label side by side, centred on each other.
 */
#include "KestrinKit/KestrinSettingsUI/OnboardingBullet.h"

#include "KestrinKit/KestrinSettingsUI/IconTile.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"
#include "KestrinKit/KestrinSettingsUI/WrappedLabel.h"

#include <QHBoxLayout>

namespace kestrin {

OnboardingBullet::OnboardingBullet(const QIcon& symbol, const QColor& tint, const QString& text, QWidget* parent)
    : QWidget(parent), m_label(new WrappedLabel(text))
{
    m_label->setFont(SettingsStyle::font(13));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(SettingsStyle::rowPadding);
    layout->setSpacing(12);
    layout->addWidget(new IconTile(symbol, tint, 22), 0, Qt::AlignVCenter);
    // The stretch of 1 gives the label all width the tile leaves, and the layout makes this widget
    // the owner of both.
    layout->addWidget(m_label, 1, Qt::AlignVCenter);
}

} // namespace kestrin
