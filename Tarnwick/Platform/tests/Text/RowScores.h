#pragma once

// How well a reading keeps the rows of a table: a listing read word for word can still hand
// the user its rows in pieces (the permissions of each row on a line of their own), which a
// word score does not see. For the text recognition tests and benchmark.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace tarnwick::testing {

// A row is whole when a line read holds as many words and differs from it in at most this
// share of its characters (white space runs counted as one blank): a few misread letters
// pass (the word scores count them), a row cut in two or run into its neighbour does not,
// nor a line that is another row's.
inline constexpr double wholeRowEdits = 0.2;

inline QString collapsedBlanks(const QString& line)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(line).replace(blanks, QStringLiteral(" ")).trimmed();
}

inline QStringList nonEmptyLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        if (const QString collapsed = collapsedBlanks(line); !collapsed.isEmpty())
            lines.append(collapsed);
    }
    return lines;
}

inline qsizetype editDistance(const QString& a, const QString& b)
{
    std::vector<qsizetype> previous(size_t(b.size()) + 1);
    std::vector<qsizetype> current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = qsizetype(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype replace = previous[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[size_t(j)] = std::min({replace, previous[size_t(j)] + 1, current[size_t(j - 1)] + 1});
        }
        std::swap(previous, current);
    }
    return previous[size_t(b.size())];
}

struct RowScores {
    int rows = 0;     // rows of the true text
    int whole = 0;    // read whole on a line of their own
    int exact = 0;    // of them, read letter for letter
    bool inOrder = true;  // the whole rows' lines come in the rows' order
    QStringList apart;    // the rows not read whole
};

// Each true row (a non-empty line of `truth`) against the lines read, each line taken for one
// row at most: the nearest unused line of as many words.
inline RowScores rowScores(const QString& truth, const QString& read)
{
    const QStringList rows = nonEmptyLines(truth);
    const QStringList lines = nonEmptyLines(read);
    std::vector<bool> used(size_t(lines.size()), false);
    RowScores scores;
    scores.rows = int(rows.size());
    qsizetype lastLine = -1;
    for (const QString& row : rows) {
        const qsizetype words = row.count(u' ') + 1;
        qsizetype best = -1;
        qsizetype bestEdits = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (used[size_t(i)] || lines[i].count(u' ') + 1 != words)
                continue;
            const qsizetype edits = editDistance(row, lines[i]);
            if (best < 0 || edits < bestEdits) {
                best = i;
                bestEdits = edits;
            }
        }
        if (best < 0 || double(bestEdits) > wholeRowEdits * double(row.size())) {
            scores.apart.append(row);
            continue;
        }
        used[size_t(best)] = true;
        ++scores.whole;
        scores.exact += bestEdits == 0;
        scores.inOrder = scores.inOrder && best > lastLine;
        lastLine = best;
    }
    return scores;
}

} // namespace tarnwick::testing
