#include "Tarnwick/Core/Text/TextAssembly.h"

#include "Tarnwick/Core/Text/ColumnLayout.h"
#include "Tarnwick/Core/Text/Graphemes.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnwick::TextAssembly {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

bool inRanges(char32_t c, std::initializer_list<Range> ranges)
{
    return std::any_of(ranges.begin(), ranges.end(), [c](Range r) { return c >= r.first && c <= r.last; });
}

// Unicode's Other_Lowercase: lowercase by property without being a lowercase letter (ª, ʰ, ⅰ, ⓐ ...).
bool isOtherLowercase(char32_t c)
{
    return inRanges(c, {{0x00AA, 0x00AA}, {0x00BA, 0x00BA}, {0x02B0, 0x02B8}, {0x02C0, 0x02C1}, {0x02E0, 0x02E4},
                        {0x0345, 0x0345}, {0x037A, 0x037A}, {0x10FC, 0x10FC}, {0x1D2C, 0x1D6A}, {0x1D78, 0x1D78},
                        {0x1D9B, 0x1DBF}, {0x2071, 0x2071}, {0x207F, 0x207F}, {0x2090, 0x209C}, {0x2170, 0x217F},
                        {0x24D0, 0x24E9}, {0x2C7C, 0x2C7D}, {0xA69C, 0xA69D}, {0xA770, 0xA770}, {0xA7F2, 0xA7F4},
                        {0xA7F8, 0xA7F9}, {0xAB5C, 0xAB5F}, {0xAB69, 0xAB69}, {0x10780, 0x10780},
                        {0x10783, 0x10785}, {0x10787, 0x107B0}, {0x107B2, 0x107BA}, {0x1E030, 0x1E06D}});
}

// Unicode's Other_Uppercase: Ⅰ, Ⓐ and the squared, circled and negative Latin capitals.
bool isOtherUppercase(char32_t c)
{
    return inRanges(c, {{0x2160, 0x216F}, {0x24B6, 0x24CF}, {0x1F130, 0x1F149}, {0x1F150, 0x1F169},
                        {0x1F170, 0x1F189}});
}

bool hasLowercaseProperty(char32_t c)
{
    return QChar::category(c) == QChar::Letter_Lowercase || isOtherLowercase(c);
}

bool hasCasedProperty(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Letter_Lowercase || category == QChar::Letter_Uppercase
        || category == QChar::Letter_Titlecase || isOtherLowercase(c) || isOtherUppercase(c);
}

// Alphabetic: the letters, letter numbers and the circled and squared Latin letters. Marks
// that are alphabetic only ever lead a character at the very start of a text; they count as none.
bool hasAlphabeticProperty(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_Letter:
        return true;
    default:
        return inRanges(c, {{0x24B6, 0x24E9}, {0x1F130, 0x1F149}, {0x1F150, 0x1F169}, {0x1F170, 0x1F189}});
    }
}

bool isCased(const QString& character)
{
    if (isSingleScalar(character) && hasCasedProperty(firstScalar(character)))
        return true;
    return character.toUpper() != character || character.toLower() != character;
}

bool isLowercase(const QString& character)
{
    if (isSingleScalar(character) && hasLowercaseProperty(firstScalar(character)))
        return true;
    return character.toLower() == character && isCased(character);
}

bool isLetter(const QString& character)
{
    return !character.isEmpty() && hasAlphabeticProperty(firstScalar(character));
}

// The last `count` characters (fewer when the text is shorter). Only the end of the text is
// segmented, so that joining many rows stays linear; the window grows until its first,
// possibly cut, character lies before the ones asked for.
QStringList lastCharacters(const QString& text, qsizetype count)
{
    for (qsizetype window = 64;; window *= 2) {
        const QStringList characters = graphemes(text.right(window));
        if (characters.size() > count || window >= text.size())
            return characters.mid(std::max<qsizetype>(0, characters.size() - count));
    }
}

// "inter-" followed by "national": the text ends with a hyphen after a letter and the next
// row starts in lower case.
bool continuesBrokenWord(const QString& textSoFar, const QString& next)
{
    const QStringList tail = lastCharacters(textSoFar, 2);
    if (tail.size() < 2 || tail.constLast() != u"-" || !isLetter(tail.constFirst()))
        return false;
    const QStringList head = graphemes(next);
    return !head.isEmpty() && isLowercase(head.constFirst());
}

Row makeRow(QList<RecognizedLine> lines)
{
    std::stable_sort(lines.begin(), lines.end(),
                     [](const RecognizedLine& a, const RecognizedLine& b) { return a.box.minX() < b.box.minX(); });
    Row row;
    QStringList texts;
    row.minY = lines.constFirst().box.minY();
    row.maxY = lines.constFirst().box.maxY();
    for (const RecognizedLine& line : lines) {
        texts.append(line.text);
        row.minY = std::min(row.minY, line.box.minY());
        row.maxY = std::max(row.maxY, line.box.maxY());
    }
    row.text = texts.join(u' ');
    return row;
}

double typicalHeight(const QList<Row>& rows)
{
    std::vector<double> heights;
    heights.reserve(rows.size());
    for (const Row& row : rows)
        heights.push_back(row.maxY - row.minY);
    std::sort(heights.begin(), heights.end());
    return heights[heights.size() / 2];
}

} // namespace

QList<Row> rows(const QList<RecognizedLine>& lines)
{
    QList<Row> result;
    for (const QList<RecognizedLine>& group : ColumnLayout::visualRows(lines))
        result.append(makeRow(group));
    return result;
}

QString join(const QList<RecognizedLine>& lines, bool keepLineBreaks)
{
    // Columns are read one after the other; each block begins a new line.
    QList<Row> all;
    std::vector<bool> startsBlock;
    for (const QList<RecognizedLine>& block : ColumnLayout::blocks(lines)) {
        const QList<Row> blockRows = rows(block);
        for (qsizetype i = 0; i < blockRows.size(); ++i) {
            all.append(blockRows[i]);
            startsBlock.push_back(i == 0);
        }
    }
    if (all.isEmpty())
        return {};
    QString text = all.constFirst().text;
    if (keepLineBreaks) {
        for (qsizetype i = 1; i < all.size(); ++i)
            text += u'\n' + all.at(i).text;
        return text;
    }
    const double typical = typicalHeight(all);
    for (qsizetype i = 1; i < all.size(); ++i) {
        const Row& row = all.at(i);
        const double gap = all.at(i - 1).minY - row.maxY;
        if (startsBlock[size_t(i)] || gap > 0.9 * typical) {
            text += u'\n' + row.text;
        } else if (continuesBrokenWord(text, row.text)) {
            text.chop(1);
            text += row.text;
        } else {
            text += u' ' + row.text;
        }
    }
    return text;
}

} // namespace tarnwick::TextAssembly
