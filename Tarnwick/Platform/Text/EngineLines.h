#pragma once

#include <QRect>
#include <QString>

#include <vector>

namespace tesseract {
class TessBaseAPI;
}

// The text lines of an engine's reading of a picture, word by word, as the reader takes them.
namespace tarnwick::EngineLines {

// One character as the engine placed it.
struct Symbol {
    QString text;
    QRect box;  // in pixels of the picture read, edges inclusive
    bool settled = false;  // the page's likes of its glyph agree with it (GlyphConsensus)
};

struct Word {
    QString text;
    QRect box;  // in pixels of the picture read, edges inclusive
    float confidence = 0;  // the engine's, 0 to 100
    std::vector<Symbol> symbols = {};  // the word's characters, their texts making up its text
    int baseline = 0;  // the row of its line's baseline below the word's middle
};

// Whether all the languages (an engine's language list, "rus+eng") are known to be written
// from left to right.
bool leftToRight(const QString& languages);

// Joins the words of a line that the engine split at a gap much narrower than the line's
// usual one between words, beside a sign: in monospaced print the cell of a dot leaves a gap
// that the engine takes for a blank ("config. ini" for config.ini). Real blanks there are a
// whole cell wide or more; a line needs three gaps for its usual one to be known.
void joinNarrowGaps(std::vector<Word>& words);

// The engine's lines (after Recognize), split where their words stand further apart than
// one and a half times the line's height, narrow gaps beside signs joined.
std::vector<std::vector<Word>> read(tesseract::TessBaseAPI& api, bool leftToRight);

} // namespace tarnwick::EngineLines
