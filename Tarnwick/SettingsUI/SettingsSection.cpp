/*
 * Supplies what the sidebar shows for each section and splits the sections into three blocks.
 * blockInfos() is the widest entry point: it takes the blocks from blocks(), which sorts the
 * result of all() by blockNumber(), and turns each section into an info made of its raw value,
 * title, icon and tint. Nothing is cached, so each call looks up titles and palette afresh.
 */
#include "Tarnwick/SettingsUI/SettingsSection.h"

#include "Tarnwick/SettingsUI/SettingsText.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QApplication>
#include <QPalette>

namespace tarnwick::SettingsSections {

namespace {

// The result indexes the list in blocks(), so it must stay within 0 to 2. A section not named here
// lands in the middle block through the default, so a new one that belongs first or last needs its
// own case.
int blockNumber(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general:
    case SettingsSection::menu:
        return 0;
    case SettingsSection::shortcuts:
    case SettingsSection::about:
        return 2;
    default:
        return 1;
    }
}

} // namespace

QList<SettingsSection> all()
{
    QList<SettingsSection> sections;
    for (SettingsSection section : allCases<SettingsSection>())
        sections.append(section);
    return sections;
}

// The English literals double as translation keys: rewording one here without updating the
// translations makes the lookup fall back to the English text.
QString title(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general:
        return settingsText("General");
    case SettingsSection::menu:
        return settingsText("Menu");
    case SettingsSection::screenshots:
        return settingsText("Screenshots");
    case SettingsSection::capture:
        return settingsText("Capturing");
    case SettingsSection::recording:
        return settingsText("Recording");
    case SettingsSection::quickAccess:
        return settingsText("Quick Access");
    case SettingsSection::history:
        return settingsText("History");
    case SettingsSection::text:
        return settingsText("Text Recognition");
    case SettingsSection::shortcuts:
        return settingsText("Shortcuts");
    case SettingsSection::about:
        return settingsText("About");
    }
    // Reached only for a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new section lacks a title; symbol() and tint() are built the same way.
    return {};
}

QString symbol(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general:
        return QStringLiteral("gearshape.fill");
    case SettingsSection::menu:
        return QStringLiteral("menubar.rectangle");
    case SettingsSection::screenshots:
        return QStringLiteral("photo.on.rectangle.angled");
    case SettingsSection::capture:
        return QStringLiteral("viewfinder");
    case SettingsSection::recording:
        return QStringLiteral("record.circle");
    case SettingsSection::quickAccess:
        return QStringLiteral("rectangle.stack.fill");
    case SettingsSection::history:
        return QStringLiteral("clock.arrow.circlepath");
    case SettingsSection::text:
        return QStringLiteral("text.viewfinder");
    case SettingsSection::shortcuts:
        return QStringLiteral("command");
    case SettingsSection::about:
        return QStringLiteral("info.circle.fill");
    }
    return {};
}

QColor tint(SettingsSection section)
{
    // The desktop's system colours of those names, as the sidebar tiles show them.
    switch (section) {
    case SettingsSection::general:
        return QColor(142, 142, 147);
    case SettingsSection::menu:
        return QColor(48, 176, 199);
    case SettingsSection::screenshots:
        return QColor(0, 122, 255);
    case SettingsSection::capture:
        return QColor(255, 149, 0);
    case SettingsSection::recording:
        return QColor(255, 59, 48);
    case SettingsSection::quickAccess:
        return QColor(175, 82, 222);
    case SettingsSection::history:
        return QColor(88, 86, 214);
    case SettingsSection::text:
        return QColor(52, 199, 89);
    case SettingsSection::shortcuts:
        return QColor(255, 45, 85);
    case SettingsSection::about:
        // The one tint that is not fixed: it is read from the application palette at the time of
        // the call, so it follows the palette in use then.
        return QApplication::palette().color(QPalette::PlaceholderText);
    }
    return {};
}

kestrin::SettingsSectionInfo info(SettingsSection section)
{
    // The raw value serves as the key that SettingsView::detail turns back into a section. The
    // symbol is drawn in white to stand out on the tint.
    return {rawValue(section), title(section), SymbolIcon::icon(symbol(section), Qt::white), tint(section)};
}

QList<QList<SettingsSection>> blocks()
{
    // Starts with three empty blocks, one per result of blockNumber(). Appending in the order of
    // all() keeps that order inside each block: shortcuts has number 2 and comes before about, so
    // the last block reads shortcuts, about.
    QList<QList<SettingsSection>> result(3);
    for (SettingsSection section : all())
        result[blockNumber(section)].append(section);
    return result;
}

QList<QList<kestrin::SettingsSectionInfo>> blockInfos()
{
    QList<QList<kestrin::SettingsSectionInfo>> result;
    for (const QList<SettingsSection>& block : blocks()) {
        QList<kestrin::SettingsSectionInfo> infos;
        for (SettingsSection section : block)
            infos.append(info(section));
        result.append(infos);
    }
    return result;
}

} // namespace tarnwick::SettingsSections
