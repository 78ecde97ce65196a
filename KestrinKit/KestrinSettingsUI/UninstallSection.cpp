/*
 * Shows an uninstall card while the uninstaller supplies an application name and hides itself
 * otherwise. The constructor, each show event and outside callers all go through refresh, which
 * rebuilds the card only when it is missing or the name has changed.
 */
#include "KestrinKit/KestrinSettingsUI/UninstallSection.h"

#include "KestrinKit/KestrinSettingsUI/SettingsCard.h"
#include "KestrinKit/KestrinSettingsUI/UninstallRow.h"
#include "KestrinKit/KestrinSystem/Uninstaller.h"

#include <QVBoxLayout>

namespace kestrin {

UninstallSection::Uninstall UninstallSection::Uninstall::live()
{
    return {[]() -> std::optional<QString> {
                const auto& configuration = Uninstaller::configuration();
                if (!configuration)
                    return std::nullopt;
                return configuration->appName;
            },
            [] { Uninstaller::start(); }};
}

UninstallSection::UninstallSection(Uninstall uninstall, QWidget* parent)
    : QWidget(parent)
    , m_uninstall(std::move(uninstall))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    refresh();
}

void UninstallSection::refresh()
{
    const std::optional<QString> appName = m_uninstall.appName ? m_uninstall.appName() : std::nullopt;
    if (!appName) {
        // The QPointer turns null by itself here, so a later refresh that finds a name builds a
        // new card.
        delete m_card;
        // Hidden, the host's layout gives it no room at all.
        hide();
        m_hiddenHere = true;
        return;
    }
    if (!m_card || *appName != m_shownName) {
        delete m_card;
        m_card = new SettingsCard;
        m_card->addRow(new UninstallRow(*appName, m_uninstall.start));
        layout()->addWidget(m_card);
        m_shownName = *appName;
    }
    if (m_hiddenHere) {
        // Only a hide made by refresh is undone, not one by the host. The flag is cleared first
        // because show leads back into refresh through showEvent.
        m_hiddenHere = false;
        show();
    }
}

void UninstallSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

} // namespace kestrin
