// Text assembly: recognised lines with any boxes come out as rows and text that keep every
// character of every line, in one order, adding only separators and dropping only the
// hyphens of rejoined words.

#include "fuzz/support/FuzzSupport.h"

#include "Tarnwick/Core/Text/TextAssembly.h"

using namespace brackwen::fuzz;
using namespace tarnwick;

namespace {

// The input's lines: boxes a little beyond the image on every side, of either orientation.
QList<RecognizedLine> linesFrom(FuzzInput& input)
{
    QList<RecognizedLine> lines;
    while (!input.atEnd()) {
        RecognizedLine line;
        line.text = input.text();
        line.box = Rect(input.number(-0.5, 1.5), input.number(-0.5, 1.5), input.number(-1, 1), input.number(-1, 1));
        lines.append(line);
    }
    return lines;
}

QString withoutSpaces(const QString& text)
{
    QString kept;
    for (const QChar c : text) {
        if (c != u' ' && c != u'\n')
            kept += c;
    }
    return kept;
}

// Whether `shorter` is `longer` with some hyphens taken out.
bool lacksOnlyHyphens(const QString& shorter, const QString& longer)
{
    qsizetype i = 0;
    for (const QChar c : longer) {
        if (i < shorter.size() && shorter[i] == c)
            ++i;
        else if (c != u'-')
            return false;
    }
    return i == shorter.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QList<RecognizedLine> lines = linesFrom(input);
    qsizetype textLines = 0;
    qsizetype textSize = 0;
    for (const RecognizedLine& line : lines) {
        textLines += line.text.isEmpty() ? 0 : 1;
        textSize += line.text.size();
    }

    const QList<TextAssembly::Row> rows = TextAssembly::rows(lines);
    FUZZ_CHECK(rows.isEmpty() == (textLines == 0));
    FUZZ_CHECK(rows.size() <= textLines);
    qsizetype rowSize = 0;
    for (const TextAssembly::Row& row : rows) {
        FUZZ_CHECK(!row.text.isEmpty());
        FUZZ_CHECK(row.minY <= row.maxY);
        rowSize += row.text.size();
    }
    // Each row joins its lines with one space: nothing lost, nothing doubled.
    FUZZ_CHECK(rowSize == textSize + textLines - rows.size());

    const QString byLines = TextAssembly::join(lines, true);
    const QString byParagraphs = TextAssembly::join(lines, false);
    FUZZ_CHECK(byLines.isEmpty() == rows.isEmpty() && byParagraphs.isEmpty() == rows.isEmpty());
    FUZZ_CHECK(byLines.size() == rowSize + rows.size() - (rows.isEmpty() ? 0 : 1));
    FUZZ_CHECK(lacksOnlyHyphens(withoutSpaces(byParagraphs), withoutSpaces(byLines)));
    return 0;
}
