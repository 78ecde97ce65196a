/*
 * Folds text so that case and combining marks drop out, then searches by plain substring in text
 * folded the same way.
 */
#include "Tarnwick/History/HistorySearch.h"

namespace tarnwick::HistorySearch {

QString folded(QStringView text)
{
    // NFD splits "é" into "e" and a combining accent, which the loop can then drop.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        result.append(c);
    }
    return result.toCaseFolded();
}

bool contains(QStringView foldedText, QStringView foldedQuery)
{
    return foldedText.contains(foldedQuery);
}

} // namespace tarnwick::HistorySearch
