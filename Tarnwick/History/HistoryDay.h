#pragma once

#include "Tarnwick/Core/Captures/CaptureItem.h"

#include <QDate>
#include <QList>

namespace tarnwick {

// The captures of one calendar day (local time), in history order.
struct HistoryDay {
    QDate date;
    QList<CaptureItem> items;

    friend bool operator==(const HistoryDay&, const HistoryDay&) = default;
};

} // namespace tarnwick
