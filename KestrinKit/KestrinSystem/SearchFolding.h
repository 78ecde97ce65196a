#pragma once

#include <QString>
#include <QStringView>

// The one way search compares text (settings, history): case and accents do not count, so
// "Таймер" finds "таймер", "cafe" finds "Café" and "ё" finds "е". Text is decomposed (NFD),
// its combining marks are dropped and the rest is case-folded. Any thread.
namespace kestrin::SearchFolding {

QString folded(QStringView text);

// Whether the folded query occurs in the folded text; an empty query is in every text.
bool contains(QStringView text, QStringView query);

// For many texts tested against one query: fold the query once.
bool containsFolded(QStringView text, QStringView foldedQuery);

} // namespace kestrin::SearchFolding
