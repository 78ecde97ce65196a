#pragma once

#include "Tarnwick/SettingsUI/SettingsRow.h"

#include <QList>

namespace tarnwick {

// One card of a pane: an optional heading and caption around its rows.
struct SettingsGroup {
    std::optional<QString> title;
    std::optional<QString> footer;
    QList<SettingsRow> rows;

    // The title; without one the first row's id; without rows the empty text.
    QString id() const
    {
        if (title)
            return *title;
        return rows.isEmpty() ? QString() : rows.first().id;
    }
};

} // namespace tarnwick
