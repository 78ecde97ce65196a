/*
 * Splits text into user-perceived characters and examines its leading code point, counting a
 * surrogate pair as one.
 */
#include "Tarnwick/Core/Graphemes.h"

#include <QTextBoundaryFinder>

namespace tarnwick {

QStringList graphemes(const QString& text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        // Each piece runs from the last boundary to this one, so an "e" followed by a combining
        // accent stays together.
        if (end > start)
            result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

char32_t firstScalar(QStringView text)
{
    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    // A lone surrogate comes back as its own code unit, and empty text as 0.
    return text.isEmpty() ? 0 : text[0].unicode();
}

bool isSingleScalar(QStringView text)
{
    if (text.size() == 1)
        return true;
    return text.size() == 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate();
}

} // namespace tarnwick
