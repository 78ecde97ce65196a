/*
 * Cuts UTF-16 text into user-perceived characters and answers questions about single scalars; Qt's
 * boundary finder does the cutting, while surrogate pairs are recognised directly by their two
 * halves.
 */
#include "Tarnwick/Core/Text/Graphemes.h"

#include <QTextBoundaryFinder>

#include <utility>

namespace tarnwick {

QStringList graphemes(const QString& text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder returns -1 past the last boundary, which ends the loop.
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start)
            result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

QString withLoneSurrogatesReplaced(QString text)
{
    if (text.isValidUtf16())
        return text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A matched pair is stepped over whole, or its low half would look unpaired on the next
        // pass.
        const QChar c = std::as_const(text)[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && std::as_const(text)[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

char32_t firstScalar(QStringView text)
{
    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text.isEmpty() ? 0 : text[0].unicode();
}

bool isSingleScalar(QStringView text)
{
    // A lone surrogate counts here too, in line with firstScalar.
    if (text.size() == 1)
        return true;
    return text.size() == 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate();
}

} // namespace tarnwick
