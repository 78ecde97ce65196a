#include "KestrinKit/KestrinSettingsUI/AppHeader.h"

#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrin {

AppHeader::AppHeader(const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , m_name(new QLabel(appName()))
    , m_subtitle(new QLabel(subtitle))
{
    m_name->setFont(SettingsStyle::font(13, QFont::DemiBold));
    m_subtitle->setFont(SettingsStyle::font(11));
    SettingsStyle::setTextColor(m_subtitle, SettingsStyle::secondary(m_subtitle->palette()));

    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    lines->addWidget(m_name);
    lines->addWidget(m_subtitle);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Without an icon of the application's own, the name starts at the edge instead of
    // beside an empty square.
    if (const QIcon appIcon = QGuiApplication::windowIcon(); !appIcon.isNull()) {
        auto* icon = new QLabel;
        icon->setFixedSize(34, 34);
        icon->setPixmap(appIcon.pixmap(34, 34));
        layout->addWidget(icon, 0, Qt::AlignVCenter);
    }
    layout->addLayout(lines, 1);
}

QString AppHeader::appName()
{
    // Qt answers the application name for an unset display name, and the executable's name
    // for an unset application name.
    const QString shown = QGuiApplication::applicationDisplayName();
    if (!shown.isEmpty())
        return shown;
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QString AppHeader::version()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("—") : version;
}

} // namespace kestrin
