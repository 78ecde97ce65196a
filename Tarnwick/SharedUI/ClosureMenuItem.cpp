#include "Tarnwick/SharedUI/ClosureMenuItem.h"

#include <QAction>

namespace tarnwick::ClosureMenuItem {

QAction* make(const QString& title, std::function<void()> action, QObject& owner)
{
    auto* entry = new QAction(menuText(title), &owner);
    // The entry itself is the connection's context: the closure lives exactly as long.
    QObject::connect(entry, &QAction::triggered, entry, [run = std::move(action)] {
        if (run)
            run();
    });
    return entry;
}

QString menuText(const QString& title)
{
    QString text = title;
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace tarnwick::ClosureMenuItem
