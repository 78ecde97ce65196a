#pragma once

#include "Tarnwick/Core/Text/RecognizedLine.h"

#include <QList>

// Where recognised lines stand side by side in columns: a sidebar beside a page, two columns of
// running text. Read row by row, such lines would interleave; the layout keeps the columns
// apart as blocks, each to be read on its own. Pure computation on values.
namespace tarnwick::ColumnLayout {

// The lines grouped into visual rows, top (highest y) first: sorted by the middle of their
// boxes, a line joins the row of the line before it when their middles lie closer than half
// the smaller height. Lines keep their order within a row; lines with empty text are left out.
QList<QList<RecognizedLine>> visualRows(const QList<RecognizedLine>& lines);

// The lines with text in blocks, in reading order. A column break is a vertical gutter, a
// strip at least two characters wide, that runs through several rows with text on both sides,
// along whose right edge lines start, and beside which stands running text (lines of several
// words, mostly of letters); it ends where the text on one side breaks off for several lines'
// height. The rows above it come first, then what lies left of it, then what lies right of
// it, then the rows below, each again split where it has columns. Tables, forms and listings,
// whose cells hold a word or two or a number, stay together and read row by row; so does
// everything without columns: one block.
QList<QList<RecognizedLine>> blocks(const QList<RecognizedLine>& lines);

} // namespace tarnwick::ColumnLayout
