/*
 * Reduces text to a form without case or accents and does substring search on that form.
 * contains() folds the query and hands over to containsFolded(), which expects it folded already.
 */
#include "KestrinKit/KestrinSystem/SearchFolding.h"

namespace kestrin::SearchFolding {

namespace {

bool plainAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

QString folded(QStringView text)
{
    // Most settings texts are plain ASCII: no decomposition needed there.
    if (plainAscii(text))
        return text.toString().toLower();
    // "é" splits into "e" and a combining acute, which the loop below drops.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            kept.append(c);
    return kept.toCaseFolded();
}

bool contains(QStringView text, QStringView query)
{
    return containsFolded(text, folded(query));
}

bool containsFolded(QStringView text, QStringView foldedQuery)
{
    // Answered early to spare folding the text.
    if (foldedQuery.isEmpty())
        return true;
    return folded(text).contains(foldedQuery);
}

} // namespace kestrin::SearchFolding
