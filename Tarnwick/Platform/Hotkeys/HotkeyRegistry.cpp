/*
 * Keeps the hot keys held by the grabber in step with the stored shortcuts and the handlers
 * registered for them. Names are added only through entry(). Changes to a shortcut, a handler or
 * the disabled flag end in syncGrabs, which works out the chords now wanted and releases or grabs
 * the difference. A press comes back as a signal and runs the handlers of the names using that
 * chord, while attached menu actions are given the stored shortcut separately.
 */
#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"

#include "Tarnwick/Platform/System/AppLog.h"

#include <QAction>

#include <algorithm>

namespace tarnwick {

namespace {

constexpr AppLog kRegistryLog{LogCategory::app};

QString failureReason(KeyGrabbing::GrabResult why)
{
    switch (why) {
    case KeyGrabbing::GrabResult::taken:
        return QStringLiteral("another program holds it");
    case KeyGrabbing::GrabResult::noSuchKey:
        return QStringLiteral("the keyboard has no such key");
    case KeyGrabbing::GrabResult::unavailable:
    // Not a failure, but listed so that the switch covers it without a default, and compilers can
    // warn about a value added later.
    case KeyGrabbing::GrabResult::grabbed:
        break;
    }
    return QStringLiteral("the window system refused it");
}

} // namespace

HotkeyRegistry::HotkeyRegistry(kestrin::UserDefaults& defaults, KeyGrabbing& grabber, QObject* parent)
    : QObject(parent), m_store(defaults), m_grabber(grabber)
{
    connect(&grabber, &KeyGrabbing::pressed, this, &HotkeyRegistry::keyPressed);
    connect(&grabber, &KeyGrabbing::lost, this, &HotkeyRegistry::grabLost);
}

HotkeyRegistry::~HotkeyRegistry()
{
    // The grabber is held by reference and used here, so it must outlive the registry.
    for (const Shortcut& shortcut : std::as_const(m_grabbed))
        m_grabber.ungrab(shortcut);
}

void HotkeyRegistry::declare(const ShortcutName& name)
{
    entry(name);
}

HotkeyRegistry::Entry& HotkeyRegistry::entry(const ShortcutName& name)
{
    const QString key(name.key);
    if (const auto found = m_index.constFind(key); found != m_index.cend())
        return m_entries[*found];
    // The size before push_back is the index of the new entry: with two names present, the third
    // gets 2.
    m_index.insert(key, m_entries.size());
    m_entries.push_back(Entry{name, {}, false});
    // Only a name without a stored choice gets its initial shortcut, so an existing choice is not
    // overwritten.
    if (name.initial && !m_store.hasChoice(name))
        m_store.setChoice(name, name.initial);
    return m_entries.back();
}

std::optional<Shortcut> HotkeyRegistry::shortcut(const ShortcutName& name)
{
    declare(name);
    return m_store.choice(name);
}

void HotkeyRegistry::setShortcut(const ShortcutName& name, const std::optional<Shortcut>& shortcut)
{
    declare(name);
    // Read after declare, which may just have stored the initial shortcut, and before the new
    // choice replaces it.
    const std::optional<Shortcut> before = m_store.choice(name);
    m_store.setChoice(name, shortcut);
    if (before == shortcut)
        return;
    const QString key(name.key);
    // Menus and grabs are brought up to date before the signal, so its receivers see the finished
    // state.
    updateAttachments(key);
    syncGrabs();
    emit shortcutChanged(key);
}

void HotkeyRegistry::onKeyDown(const ShortcutName& name, Handler handler)
{
    entry(name).handlers.push_back(std::move(handler));
    // A name's first handler is what makes its chord wanted; until then it is not grabbed.
    syncGrabs();
}

void HotkeyRegistry::disable(std::span<const ShortcutName> names)
{
    // All flags are set before the one sync. The flag is no counter: a single enable undoes
    // several disables.
    for (const ShortcutName& name : names)
        entry(name).disabled = true;
    syncGrabs();
}

void HotkeyRegistry::enable(std::span<const ShortcutName> names)
{
    for (const ShortcutName& name : names)
        entry(name).disabled = false;
    syncGrabs();
}

QStringList HotkeyRegistry::failedNames() const
{
    QStringList names;
    for (const Entry& entry : m_entries) {
        const std::optional<Shortcut> shortcut = activeShortcut(entry);
        if (shortcut && m_failed.contains(*shortcut))
            names.append(QString(entry.name.key));
    }
    return names;
}

void HotkeyRegistry::attach(const std::optional<ShortcutName>& name, QAction* action)
{
    if (!action)
        return;
    // Keeps at most one attachment per action, and clears out those whose action is gone.
    std::erase_if(m_attachments, [action](const Attachment& attachment) {
        return !attachment.action || attachment.action == action;
    });
    if (!name) {
        action->setShortcut(QKeySequence());
        return;
    }
    // Also declares the name, which updateAttachments needs to find its entry.
    const std::optional<Shortcut> current = shortcut(*name);
    m_attachments.push_back(Attachment{action, QString(name->key)});
    action->setShortcut(current ? current->keySequence() : QKeySequence());
}

// The shortcut a name needs grabbed: none without a handler or while disabled, whatever is stored.
std::optional<Shortcut> HotkeyRegistry::activeShortcut(const Entry& entry) const
{
    if (entry.handlers.empty() || entry.disabled)
        return std::nullopt;
    return m_store.choice(entry.name);
}

void HotkeyRegistry::syncGrabs()
{
    // A set, so two names sharing a chord need one grab, which is released only when neither wants
    // it.
    QSet<Shortcut> wanted;
    for (const Entry& entry : m_entries) {
        if (const std::optional<Shortcut> shortcut = activeShortcut(entry))
            wanted.insert(*shortcut);
    }
    // Walks a copy, because the loop removes from m_grabbed.
    for (const Shortcut& shortcut : QSet<Shortcut>(m_grabbed)) {
        if (!wanted.contains(shortcut)) {
            m_grabber.ungrab(shortcut);
            m_grabbed.remove(shortcut);
        }
    }
    // A chord that failed is tried again once it has been out of use.
    m_failed.intersect(wanted);
    for (const Entry& entry : m_entries) {
        const std::optional<Shortcut> shortcut = activeShortcut(entry);
        // A chord shared by two names is tried once: after the first try it is in one of the two
        // sets.
        if (shortcut && !m_grabbed.contains(*shortcut) && !m_failed.contains(*shortcut))
            tryGrab(*shortcut);
    }
}

void HotkeyRegistry::tryGrab(const Shortcut& shortcut)
{
    const KeyGrabbing::GrabResult result = m_grabber.grab(shortcut);
    if (result == KeyGrabbing::GrabResult::grabbed) {
        m_grabbed.insert(shortcut);
        return;
    }
    m_failed.insert(shortcut);
    reportFailure(shortcut, result);
}

void HotkeyRegistry::reportFailure(const Shortcut& shortcut, KeyGrabbing::GrabResult why) const
{
    kRegistryLog.warn(QStringLiteral("Hot key %1 (%2) does not work: %3")
                  .arg(shortcut.portableText(), namesUsing(shortcut).join(QStringLiteral(", ")), failureReason(why)));
}

QStringList HotkeyRegistry::namesUsing(const Shortcut& shortcut) const
{
    QStringList names;
    for (const Entry& entry : m_entries) {
        // An empty optional never equals a shortcut, so inactive names drop out.
        if (activeShortcut(entry) == shortcut)
            names.append(QString(entry.name.key));
    }
    return names;
}

void HotkeyRegistry::keyPressed(const Shortcut& shortcut)
{
    // Copied first: a handler may add handlers, pause the hot keys or change shortcuts.
    std::vector<Handler> handlers;
    for (const Entry& entry : m_entries) {
        if (activeShortcut(entry) == shortcut)
            handlers.insert(handlers.end(), entry.handlers.begin(), entry.handlers.end());
    }
    // The handlers collected for this press all run, even if an earlier one disables their name.
    for (const Handler& handler : handlers)
        handler();
}

void HotkeyRegistry::grabLost(const Shortcut& shortcut, KeyGrabbing::GrabResult why)
{
    // A chord not held, such as one already released, is ignored.
    if (!m_grabbed.remove(shortcut))
        return;
    // Not grabbed again here: it stays failed until syncGrabs finds it no longer wanted.
    m_failed.insert(shortcut);
    reportFailure(shortcut, why);
}

void HotkeyRegistry::updateAttachments(const QString& key)
{
    std::erase_if(m_attachments, [](const Attachment& attachment) { return !attachment.action; });
    // The key must be declared, since value() gives 0, the first entry, for an unknown one. The
    // stored choice is used, so a menu shows the shortcut even while its hot key is disabled.
    const std::optional<Shortcut> current = m_store.choice(m_entries[m_index.value(key)].name);
    for (const Attachment& attachment : m_attachments) {
        if (attachment.key == key)
            attachment.action->setShortcut(current ? current->keySequence() : QKeySequence());
    }
}

} // namespace tarnwick
