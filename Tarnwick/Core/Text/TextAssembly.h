#pragma once

#include "Tarnwick/Core/Text/RecognizedLine.h"

#include <QList>
#include <QString>

namespace tarnwick {

// Puts loose recognised lines into reading order: visual rows top to bottom, each row left
// to right, joined line by line or into paragraphs with broken words rejoined. Where lines
// stand in columns (ColumnLayout), each column is read on its own and begins a new line.
namespace TextAssembly {

struct Row {
    QString text;     // the row's lines joined with one space
    double minY = 0;  // lowest bottom edge of the row's boxes
    double maxY = 0;  // highest top edge

    friend bool operator==(const Row&, const Row&) = default;
};

QString join(const QList<RecognizedLine>& lines, bool keepLineBreaks);

// The rows, top (highest y) first. Lines with empty text are left out.
QList<Row> rows(const QList<RecognizedLine>& lines);

} // namespace TextAssembly

} // namespace tarnwick
