#pragma once

#include <QString>
#include <QStringView>

// The search of the history: case and accents do not count ("cafe" finds "Café").
namespace tarnwick::HistorySearch {

// Decomposed (NFD), combining marks dropped, case folded.
QString folded(QStringView text);
// Whether the text holds the query; both already folded. An empty query is held by every text.
bool contains(QStringView foldedText, QStringView foldedQuery);

} // namespace tarnwick::HistorySearch
