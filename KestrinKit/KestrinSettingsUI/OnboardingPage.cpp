/*
 * Stacks a title and a wrapping subtitle above a given content widget.
 */
#include "KestrinKit/KestrinSettingsUI/OnboardingPage.h"

#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"
#include "KestrinKit/KestrinSettingsUI/WrappedLabel.h"

#include <QVBoxLayout>

namespace kestrin {

OnboardingPage::OnboardingPage(const QString& title, const QString& subtitle, QWidget* content, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title)), m_subtitle(new WrappedLabel(subtitle)), m_content(content)
{
    m_title->setFont(SettingsStyle::font(20, QFont::DemiBold));
    m_subtitle->setFont(SettingsStyle::font(13));
    SettingsStyle::setTextColor(m_subtitle, SettingsStyle::secondary(palette()));
    // A nested layout keeps the two texts 6 pixels apart while the body stays 16 below them.
    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(m_title);
    heading->addWidget(m_subtitle);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addLayout(heading);
    // Adding the content to the layout makes the page its parent, so it is deleted with the page.
    layout->addWidget(m_content);
}

} // namespace kestrin
