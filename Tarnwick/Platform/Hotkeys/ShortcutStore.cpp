/*
 * Keeps the chosen shortcut of each name in the user defaults and checks it again at every read.
 * setChoice() writes what encode() makes; choice() passes the stored value through decode() and
 * hands a refused one to logRefused(). An empty result from choice() does not tell a cleared
 * shortcut from one never chosen, so a caller that must know asks hasChoice(), which looks only
 * for the entry.
 */
#include "Tarnwick/Platform/Hotkeys/ShortcutStore.h"

#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tarnwick {

namespace {

constexpr AppLog kStoreLog{LogCategory::app};

// No entry, or the empty text of a cleared shortcut.
bool isUnset(const QJsonValue& stored)
{
    return stored.isUndefined() || (stored.isString() && stored.toString().isEmpty());
}

// The value as JSON text: "D", 42, ["Alt+Shift+D"].
QString storedText(const QJsonValue& stored)
{
    // Wrapped, since QJsonDocument writes only arrays and objects.
    const QByteArray wrapped = QJsonDocument(QJsonArray{stored}).toJson(QJsonDocument::Compact);
    // Cuts off the array's brackets: ["D"] is five bytes, and the three from index 1 are "D" with
    // its quotes.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

} // namespace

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
    const QJsonValue stored = m_defaults.value(defaultsKey(name.key));
    const std::optional<Shortcut> shortcut = decode(stored);
    if (!shortcut && !isUnset(stored))
        logRefused(name, stored);
    return shortcut;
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
    const std::optional<Shortcut> shortcut = Shortcut::fromPortableText(value.toString());
    if (!shortcut || !shortcut->isAcceptable())
        return std::nullopt;
    return shortcut;
}

void ShortcutStore::logRefused(const ShortcutName& name, const QJsonValue& stored) const
{
    const QString text = storedText(stored);
    // The registry reads choices at every change and key press; one line says it.
    const QString seen = QString(name.key) + QLatin1Char(' ') + text;
    // The value is part of the remembered text, so a different bad value under the same name is
    // logged again.
    if (m_logged.contains(seen))
        return;
    m_logged.insert(seen);
    // Picks the reason to log: "D" parses but is no acceptable hot key, while 42 is not even text.
    const bool readable = stored.isString() && Shortcut::fromPortableText(stored.toString());
    kStoreLog.warn(QStringLiteral("Hot key %1: the stored shortcut %2 is not used: %3")
                  .arg(QString(name.key), text,
                       readable ? QStringLiteral("a hot key needs Ctrl, Alt or Meta and a key that can be grabbed")
                                : QStringLiteral("it cannot be read")));
}

} // namespace tarnwick
