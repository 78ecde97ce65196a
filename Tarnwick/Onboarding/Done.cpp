/*
 * Sets a check mark and a text side by side in the same green, with a trailing stretch that keeps
 * them together at the leading edge.
 */
#include "Tarnwick/Onboarding/Done.h"

#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"
#include "Tarnwick/Onboarding/TourColors.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tarnwick {

Done::Done(const QString& text, QWidget* parent) : QWidget(parent), m_label(new QLabel(text))
{
    auto* mark = new QLabel;
    // The mark is as tall as a line of the widget's font.
    const int side = fontMetrics().height();
    mark->setPixmap(QPixmap::fromImage(
        SymbolIcon::image(QStringLiteral("checkmark.circle.fill"), side, TourColors::green, devicePixelRatioF())));
    kestrin::SettingsStyle::setTextColor(m_label, TourColors::green);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(mark);
    layout->addWidget(m_label);
    layout->addStretch(1);
}

} // namespace tarnwick
