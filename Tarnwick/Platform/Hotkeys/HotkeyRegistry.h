#pragma once

#include "Tarnwick/Platform/Hotkeys/KeyGrabbing.h"
#include "Tarnwick/Platform/Hotkeys/ShortcutName.h"
#include "Tarnwick/Platform/Hotkeys/ShortcutStore.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <span>
#include <vector>

class QAction;

namespace kestrin {
class UserDefaults;
}

namespace tarnwick {

// The named, user-configurable hot keys of the application. A name comes into being the
// first time anything touches it; its initial shortcut is then stored as the user's
// choice unless the user defaults already hold one. A name with at least one key-down
// handler, a shortcut and not disabled is grabbed system-wide; its handlers run on the
// main thread at every press.
//
// A chord that another program holds is not fatal: it is logged, and failedNames() tells
// which names do not fire. Lives on the main thread; the grabber must outlive it.
class HotkeyRegistry : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void()>;

    HotkeyRegistry(kestrin::UserDefaults& defaults, KeyGrabbing& grabber, QObject* parent = nullptr);
    ~HotkeyRegistry() override;

    void declare(const ShortcutName& name);

    // None when the user cleared it or it never had one.
    std::optional<Shortcut> shortcut(const ShortcutName& name);
    // None clears the shortcut; the name then stays without one across launches.
    void setShortcut(const ShortcutName& name, const std::optional<Shortcut>& shortcut);

    void onKeyDown(const ShortcutName& name, Handler handler);
    // Disabled names stop firing; their stored choices stay.
    void disable(std::span<const ShortcutName> names);
    void enable(std::span<const ShortcutName> names);

    // The keys of the names that should fire but whose chord could not be grabbed, in the
    // order the names came into being.
    QStringList failedNames() const;

    // The item's shortcut shows the name's shortcut and follows its changes; none detaches
    // the item and clears its shortcut.
    void attach(const std::optional<ShortcutName>& name, QAction* action);

    KeyGrabbing& grabber() const { return m_grabber; }

signals:
    void shortcutChanged(const QString& key);

private:
    struct Entry {
        ShortcutName name;
        std::vector<Handler> handlers;
        bool disabled = false;
    };
    struct Attachment {
        QPointer<QAction> action;
        QString key;
    };

    Entry& entry(const ShortcutName& name);
    // The shortcut of a name that should be grabbed now, if it should.
    std::optional<Shortcut> activeShortcut(const Entry& entry) const;
    // Grabs what the active names need and gives back what none needs any more.
    void syncGrabs();
    void tryGrab(const Shortcut& shortcut);
    void reportFailure(const Shortcut& shortcut, KeyGrabbing::GrabResult why) const;
    QStringList namesUsing(const Shortcut& shortcut) const;
    void keyPressed(const Shortcut& shortcut);
    void grabLost(const Shortcut& shortcut, KeyGrabbing::GrabResult why);
    void updateAttachments(const QString& key);

    ShortcutStore m_store;
    KeyGrabbing& m_grabber;
    // In the order the names came into being.
    std::vector<Entry> m_entries;
    QHash<QString, std::size_t> m_index;
    QSet<Shortcut> m_grabbed;
    QSet<Shortcut> m_failed;
    std::vector<Attachment> m_attachments;
};

} // namespace tarnwick
