#include "Tarnwick/Platform/Text/EngineLines.h"

#include <QLocale>
#include <QStringList>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tarnwick::EngineLines {

namespace {

// A line as the engine found it split where its words stand further apart than this many
// times the line's height: the engine now and then runs one line on across a gutter into
// the next column, or along a table's row, and the columns are only kept apart when their
// lines are.
constexpr double splitGap = 1.5;

// The engine's words in reading order. The engine's own iterator works the reading order of
// a line out anew at every step, for scripts written from right to left, which takes time in
// the square of a line's words: a fortieth of a dense page's reading. Where no language is
// written from right to left, the order on the page is the reading order, and the words are
// stepped through as they stand.
class WordSteps {
public:
    WordSteps(tesseract::ResultIterator& it, bool leftToRight) : m_it(it), m_plain(leftToRight) { }

    bool atLineStart() const
    {
        return m_plain ? m_it.PageIterator::IsAtBeginningOf(tesseract::RIL_TEXTLINE)
                       : m_it.IsAtBeginningOf(tesseract::RIL_TEXTLINE);
    }

    QString text() const
    {
        const std::unique_ptr<char[]> utf8(m_plain ? m_it.LTRResultIterator::GetUTF8Text(tesseract::RIL_WORD)
                                                   : m_it.GetUTF8Text(tesseract::RIL_WORD));
        return QString::fromUtf8(utf8.get()).trimmed();
    }

    bool next() { return m_plain ? m_it.PageIterator::Next(tesseract::RIL_WORD) : m_it.Next(tesseract::RIL_WORD); }

private:
    tesseract::ResultIterator& m_it;
    const bool m_plain;
};

// The characters of the word the iterator stands at, left to right.
std::vector<Symbol> wordSymbols(const tesseract::ResultIterator& at)
{
    std::vector<Symbol> symbols;
    tesseract::LTRResultIterator it(at);
    do {
        int left = 0, top = 0, right = 0, bottom = 0;
        const std::unique_ptr<char[]> utf8(it.GetUTF8Text(tesseract::RIL_SYMBOL));
        if (!utf8 || !it.BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom))
            return {};
        symbols.push_back({QString::fromUtf8(utf8.get()), QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))});
    } while (!it.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) && it.Next(tesseract::RIL_SYMBOL));
    return symbols;
}

// The row of the line's baseline at the column.
int baselineAt(const tesseract::ResultIterator& it, int x)
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!it.Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2))
        return 0;
    if (x2 == x1)
        return y1;
    return int(std::lround(y1 + double(y2 - y1) * (x - x1) / (x2 - x1)));
}

} // namespace

bool leftToRight(const QString& languages)
{
    const QStringList codes = languages.split(QLatin1Char('+'));
    return std::all_of(codes.begin(), codes.end(), [](const QString& code) {
        const QLocale::Language language = QLocale::codeToLanguage(code, QLocale::ISO639Part2);
        return language != QLocale::AnyLanguage && QLocale(language).textDirection() == Qt::LeftToRight;
    });
}

void joinNarrowGaps(std::vector<Word>& words)
{
    if (words.size() < 4)
        return;
    std::vector<int> gaps;
    for (size_t i = 1; i < words.size(); ++i)
        gaps.push_back(words[i].box.left() - words[i - 1].box.right() - 1);
    std::nth_element(gaps.begin(), gaps.begin() + qsizetype(gaps.size() / 2), gaps.end());
    const int usual = gaps[gaps.size() / 2];
    for (size_t i = 1; i < words.size();) {
        Word& before = words[i - 1];
        const Word& after = words[i];
        const bool sign = !before.text.back().isLetterOrNumber() || !after.text.front().isLetterOrNumber();
        if (sign && 2 * (after.box.left() - before.box.right() - 1) < usual) {
            before.text += after.text;
            before.box |= after.box;
            before.symbols.insert(before.symbols.end(), after.symbols.begin(), after.symbols.end());
            before.confidence = std::min(before.confidence, after.confidence);
            words.erase(words.begin() + qsizetype(i));
        } else {
            ++i;
        }
    }
}

std::vector<std::vector<Word>> read(tesseract::TessBaseAPI& api, bool leftToRight)
{
    std::vector<std::vector<Word>> lines;
    const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return lines;
    WordSteps words(*it, leftToRight);
    int lineHeight = 0;
    do {
        int left = 0, top = 0, right = 0, bottom = 0;
        if (words.atLineStart()) {
            lines.emplace_back();
            lineHeight = it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom) ? bottom - top : 0;
        }
        if (lines.empty() || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
            continue;
        const QString text = words.text();
        if (text.isEmpty())
            continue;
        const QRect box(QPoint(left, top), QPoint(right - 1, bottom - 1));
        if (!lines.back().empty() && left - lines.back().back().box.right() > splitGap * lineHeight)
            lines.emplace_back();
        lines.back().push_back({text, box, it->Confidence(tesseract::RIL_WORD), wordSymbols(*it),
                                baselineAt(*it, box.center().x())});
    } while (words.next());
    std::erase_if(lines, [](const std::vector<Word>& words) { return words.empty(); });
    for (std::vector<Word>& words : lines)
        joinNarrowGaps(words);
    return lines;
}

} // namespace tarnwick::EngineLines
