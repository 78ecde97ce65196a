#pragma once

#include "Tarnwick/Platform/Text/EngineLines.h"

#include <QImage>
#include <QString>

#include <vector>

// Mends the file modes of a listing (ls -l's "drwxr-xr-x"). Each of their nine places holds
// one letter or a dash, r, w and x by turns, so the engine has no word to read them by and
// takes r for t or w for u now and then, in every row alike ("-tw-r--r--", "druxr-xr-x").
// A word is taken for a mode only when it has a mode's length, a file type first and in
// every place a dash, that place's letter or one the engine mistakes for it, more of them
// right than mistaken; then each place gets its own letter.
namespace tarnwick::FileModes {

// The word with its places mended when it is a file mode as above; else the word as it is.
QString mended(const QString& word);

// Every word of the lines mended, its characters' texts with it; a mode, mended or read as
// written, is marked sure (confidence 100), as GlyphConsensus marks the words it settles.
void mend(std::vector<std::vector<EngineLines::Word>>& lines);

// A listing's modes stand in one column of a monospaced page, ten cells wide. Where two or
// more lines read a whole mode there, the other lines' words in those cells are read again by
// the picture (words in ink pixels, dark on white): a cell of one thin stroke across its
// middle is a dash, any other inked cell its place's letter (the engine takes a small font's
// "-rw" for "sru" or "-ы", or drops a dash). A cell without ink, or a first cell whose glyph
// the engine read as no file type, leaves the words as read. In the lines read whole, only
// letters whose cell shows a dash change ("crw-r--r--" for "-rw-r--r--").
void mendColumn(const QImage& ink, std::vector<std::vector<EngineLines::Word>>& lines);

} // namespace tarnwick::FileModes
