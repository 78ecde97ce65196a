#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace tarnwick {

// One setting of a pane: its title (also its id), an optional explanation, search words and
// its control. The control is made anew for each place that shows it (the page, a search
// result); every copy is bound to the same value.
struct SettingsRow {
    using Content = std::function<QWidget*()>;

    QString id;
    QString title;
    std::optional<QString> subtitle;
    QStringList keywords;
    // Empty: the row has no control.
    Content content;
    // What the control's options were made from where they change with the machine (the
    // microphones): a page whose row has other options makes the row anew.
    QStringList madeFrom{};

    static SettingsRow make(const QString& title, std::optional<QString> subtitle, QStringList keywords, Content content)
    {
        return SettingsRow{title, title, std::move(subtitle), std::move(keywords), std::move(content)};
    }
};

} // namespace tarnwick
