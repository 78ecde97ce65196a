/*
 * Gives the history filters their fixed names, their translated titles and the test that decides
 * which captures they let through. The switches have no default case, so a compiler that checks
 * enums can point out a new filter left unhandled; the returns after them serve values outside the
 * enum.
 */
#include "Tarnwick/History/HistoryFilter.h"

#include <QCoreApplication>

namespace tarnwick::HistoryFilters {

// Untranslated, so the name stays the same in any language; the text for display comes from
// title().
QString rawValue(HistoryFilter filter)
{
    switch (filter) {
    case HistoryFilter::all:
        return QStringLiteral("all");
    case HistoryFilter::screenshots:
        return QStringLiteral("screenshots");
    case HistoryFilter::recordings:
        return QStringLiteral("recordings");
    case HistoryFilter::opened:
        return QStringLiteral("opened");
    }
    return {};
}

QString title(HistoryFilter filter)
{
    switch (filter) {
    case HistoryFilter::all:
        return QCoreApplication::translate("History", "All");
    case HistoryFilter::screenshots:
        return QCoreApplication::translate("History", "Screenshots");
    case HistoryFilter::recordings:
        return QCoreApplication::translate("History", "Recordings");
    case HistoryFilter::opened:
        return QCoreApplication::translate("History", "Opened");
    }
    return {};
}

// The filters can overlap: an imported recording passes both recordings and opened, while
// screenshots leaves out anything recorded or imported.
bool admits(HistoryFilter filter, const CaptureRecord& record)
{
    switch (filter) {
    case HistoryFilter::all:
        return true;
    case HistoryFilter::screenshots:
        return !record.isRecording() && !record.isImported();
    case HistoryFilter::recordings:
        return record.isRecording();
    case HistoryFilter::opened:
        return record.isImported();
    }
    return false;
}

} // namespace tarnwick::HistoryFilters
