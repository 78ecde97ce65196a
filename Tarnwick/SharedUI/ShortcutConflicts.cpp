/*
 * Explains why a shortcut may fail to act, by comparing what the registry holds for each settable
 * name. names() supplies the list that title() and sharing() walk, matching entries by key.
 * describe() turns the results of sharing() and heldElsewhere() into the text to show. Nothing is
 * kept between calls, so each answer reflects the registry at that moment.
 */
#include "Tarnwick/SharedUI/ShortcutConflicts.h"

#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"
#include "Tarnwick/SharedUI/ActionTitles.h"
#include "Tarnwick/SharedUI/SharedUIText.h"

#include <QCoreApplication>

namespace tarnwick {

QList<ShortcutConflicts::Named> ShortcutConflicts::names()
{
    QList<Named> result;
    for (const Hotkeys::Binding& binding : Hotkeys::global())
        result.append({binding.name, ActionTitles::title(binding.action)});
    // The editor's names are titled as its menu titles them, in every language.
    result.append({Hotkeys::editorCopy, QStringLiteral("Copy Image")});
    result.append({Hotkeys::editorCopyAndClose, QStringLiteral("Copy and Close")});
    return result;
}

QString ShortcutConflicts::title(const ShortcutName& name)
{
    for (const Named& named : names()) {
        if (named.name.key == name.key)
            return named.title;
    }
    // A name outside the list still gets a readable label instead of an empty one.
    return QString(name.key);
}

QStringList ShortcutConflicts::sharing(HotkeyRegistry& registry, const ShortcutName& name)
{
    const std::optional<Shortcut> mine = registry.shortcut(name);
    // Without this return, a name with no shortcut would equal every other name that has none.
    if (!mine)
        return {};
    QStringList titles;
    for (const Named& other : names()) {
        // The name itself is skipped by key, since it would match its own shortcut. An unset name
        // gives an empty optional, which never equals the set one in mine.
        if (other.name.key != name.key && registry.shortcut(other.name) == mine)
            titles.append(other.title);
    }
    return titles;
}

bool ShortcutConflicts::heldElsewhere(const HotkeyRegistry& registry, const ShortcutName& name)
{
    return registry.failedNames().contains(QString(name.key));
}

std::optional<QString> ShortcutConflicts::describe(HotkeyRegistry& registry, const ShortcutName& name)
{
    // Both warnings concern keys that are set, so an unset shortcut gives none.
    const std::optional<Shortcut> shortcut = registry.shortcut(name);
    if (!shortcut)
        return std::nullopt;
    QStringList lines;
    const QStringList others = sharing(registry, name);
    if (!others.isEmpty()) {
        QStringList quoted;
        for (const QString& other : others)
            quoted.append(QStringLiteral("“") + other + QStringLiteral("”"));
        lines.append(sharedUIText("Also the shortcut of %1: a press may run only one of them.").arg(quoted.join(QStringLiteral(", "))));
    }
    if (heldElsewhere(registry, name))
        lines.append(sharedUIText("Another program holds %1, so it does nothing here. Choose other keys.")
                         .arg(shortcut->displayText()));
    if (lines.isEmpty())
        return std::nullopt;
    // Both causes can hold at once; the text then has two lines, the shared keys first.
    return lines.join(QLatin1Char('\n'));
}

} // namespace tarnwick
