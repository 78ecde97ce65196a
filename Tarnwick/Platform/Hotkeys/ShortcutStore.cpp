#include "Tarnwick/Platform/Hotkeys/ShortcutStore.h"

#include "KestrinKit/KestrinSystem/UserDefaults.h"

namespace tarnwick {

QString ShortcutStore::defaultsKey(QLatin1String nameKey)
{
    return QStringLiteral("hotkey.") + nameKey;
}

bool ShortcutStore::hasChoice(const ShortcutName& name) const
{
    return m_defaults.contains(defaultsKey(name.key));
}

std::optional<Shortcut> ShortcutStore::choice(const ShortcutName& name) const
{
    return decode(m_defaults.value(defaultsKey(name.key)));
}

void ShortcutStore::setChoice(const ShortcutName& name, const std::optional<Shortcut>& shortcut)
{
    m_defaults.setValue(defaultsKey(name.key), encode(shortcut));
}

QJsonValue ShortcutStore::encode(const std::optional<Shortcut>& shortcut)
{
    return shortcut ? shortcut->portableText() : QString();
}

std::optional<Shortcut> ShortcutStore::decode(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return Shortcut::fromPortableText(value.toString());
}

} // namespace tarnwick
