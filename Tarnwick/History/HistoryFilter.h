#pragma once

#include "Tarnwick/Core/Captures/CaptureRecord.h"

#include <QString>

#include <array>

namespace tarnwick {

// The kind of captures the history window shows.
enum class HistoryFilter { all, screenshots, recordings, opened };

namespace HistoryFilters {

inline constexpr std::array<HistoryFilter, 4> allCases{HistoryFilter::all, HistoryFilter::screenshots,
                                                       HistoryFilter::recordings, HistoryFilter::opened};
QString rawValue(HistoryFilter filter);
// The segment's title.
QString title(HistoryFilter filter);
bool admits(HistoryFilter filter, const CaptureRecord& record);

} // namespace HistoryFilters

} // namespace tarnwick
