#pragma once

#include "Tarnwick/Core/Text/RecognizedLine.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace tarnwick {

// The words of a picture in reading order and the run of them the user selected, as in a
// text editor: from the word where the drag began to the word where it is now. Points and
// boxes are in unit coordinates of the picture (0 to 1, origin at the top-left, y down).
class WordSelection {
public:
    struct Word {
        QString text;
        QRectF box;
        int line = 0;
    };

    WordSelection() = default;
    // The lines in the recogniser's order, each one's words left to right; a line without
    // word boxes counts as one word.
    explicit WordSelection(const QList<RecognizedLine>& lines);

    const QList<Word>& words() const { return m_words; }
    bool isEmpty() const { return m_words.isEmpty(); }

    // The word under the point, else the nearest one; nothing when there are no words.
    std::optional<qsizetype> wordAt(QPointF point) const;

    // Selects the words from the one at `from` to the one at `to`, whichever comes first.
    void select(QPointF from, QPointF to);
    void selectAll();
    void clear() { m_range.reset(); }

    bool isSelected(qsizetype index) const
    {
        return m_range && index >= m_range->first && index <= m_range->second;
    }
    bool hasSelection() const { return m_range.has_value(); }
    // Blanks between the words of a line, a line feed between lines.
    QString selectedText() const;

private:
    QList<Word> m_words;
    std::optional<std::pair<qsizetype, qsizetype>> m_range;
};

} // namespace tarnwick
