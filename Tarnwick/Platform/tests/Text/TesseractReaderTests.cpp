/*
 * Draws text into pictures, has one shared TesseractReader read them, and compares the lines,
 * words and boxes that come back with what was drawn. The fixture's read() starts a reading and
 * blocks on its future; linesOf() builds on it and turns an error answer into a test failure, and
 * allText() flattens the lines for comparison. Running print is mostly scored by word recall or
 * missing words, while errors, transcripts and language lists must match exactly. The
 * TesseractReaderLanguages tests call static functions only and do without the shared reader; one
 * of them changes the process environment and puts it back.
 */
#include "Tarnwick/Core/Text/TextAssembly.h"
#include "Tarnwick/Platform/Text/TesseractReader.h"
#include "Tarnwick/Platform/Text/VisionTextRecognizer.h"
#include "Tarnwick/Platform/tests/Text/UiTextScreenshot.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

using Lines = QList<RecognizedLine>;

// Keeps the reader's own order, so splitting the result at the line breaks gives the lines back by
// index; the wrong-script test relies on that.
QString allText(const Lines& lines)
{
    QStringList texts;
    for (const RecognizedLine& line : lines)
        texts.append(line.text);
    return texts.join(u'\n');
}

// One reader (two engines) for the whole suite: engines take a while to load.
class TesseractReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { reader = std::make_unique<TesseractReader>(2); }
    // Destroys the reader when the suite ends rather than leaving it to static destruction after
    // main.
    static void TearDownTestSuite() { reader.reset(); }

    // Blocks until the future is finished, so a test gets the answer, lines or error, as a plain
    // value. The default token is a fresh one that nobody cancels; only a test passing its own can
    // stop the reading.
    static ReaderAnswer<Lines> read(const QImage& image, const CancellationToken& stop = {})
    {
        QFuture<ReaderAnswer<Lines>> job = reader->lines(image, stop);
        job.waitForFinished();
        return job.result();
    }

    // The lines, failing the test when there is an error.
    static Lines linesOf(const QImage& image)
    {
        const ReaderAnswer<Lines> answer = read(image);
        // ADD_FAILURE records the failure without leaving the function, which the ASSERT macros
        // cannot do here because they return no value. The test goes on with an empty list, so a
        // caller that indexes lines must check their number first.
        if (const auto* error = std::get_if<TextRecognitionError>(&answer)) {
            ADD_FAILURE() << "reading failed: " << error->description.toStdString();
            return {};
        }
        return std::get<Lines>(answer);
    }

    static inline std::unique_ptr<TesseractReader> reader;
};

} // namespace

TEST_F(TesseractReaderTest, ReadsRenderedTextInBothLanguagesOnLightAndDarkGrounds)
{
    struct Case {
        QStringList lines;
        int pixelSize;
        QColor ink;
        QColor paper;
    };
    // The cases run from 13 to 28 pixels, dark on light and light on dark; the last mixes both
    // scripts within one line on a coloured ground.
    const Case cases[] = {
        {{QStringLiteral("The quick brown fox jumps over the lazy dog"), QStringLiteral("Settings Window Help")}, 13,
         Qt::black, Qt::white},
        {{QStringLiteral("Export the report as PDF before Friday")}, 28, QColor(0xe8, 0xe8, 0xe8), QColor(0x1e, 0x1f, 0x24)},
        {{QStringLiteral("Съешь же ещё этих мягких французских булок"), QStringLiteral("Настройки Окно Справка")}, 16,
         QColor(0x20, 0x20, 0x20), QColor(0xf6, 0xf6, 0xf6)},
        {{QStringLiteral("Сохранить изменения перед закрытием")}, 22, QColor(0xee, 0xee, 0xee), QColor(0x2f, 0x3a, 0x4f)},
        {{QStringLiteral("Recording started, запись началась 12:45")}, 18, Qt::black, QColor(0xff, 0xe9, 0xa8)},
    };
    for (const Case& c : cases) {
        const QStringList expected = comparableWords(c.lines.join(u' '));
        const Lines lines = linesOf(textLines(c.lines, c.pixelSize, c.ink, c.paper));
        // The bound is below 1, so a misread word need not fail a case: this test is about sizes,
        // scripts and grounds, not letter-perfect reading.
        EXPECT_GE(wordRecall(expected, allText(lines)), 0.8)
            << c.pixelSize << " px, " << qPrintable(c.lines.join(u' ')) << "\nread: " << qPrintable(allText(lines));
    }
}

TEST_F(TesseractReaderTest, BoxesAreNormalisedWithTheOriginAtTheLowerLeft)
{
    // Width and height differ so that a box divided by the wrong side of the image cannot pass.
    const QSize size(800, 400);
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(32);
    const QFontMetrics metrics(font);
    const struct {
        QString text;
        QPoint baseline;
    } drawn[] = {{QStringLiteral("Quarterly report"), QPoint(100, 100)}, {QStringLiteral("Second line below"), QPoint(300, 320)}};
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const auto& d : drawn)
        painter.drawText(d.baseline, d.text);
    // Without this the painter would stay active on the image until the end of the test, while the
    // reader is already using it.
    painter.end();

    const Lines lines = linesOf(image);
    // Stops the test here on any other count, as the code below indexes both lines.
    ASSERT_EQ(lines.size(), 2) << qPrintable(allText(lines));
    for (int i = 0; i < 2; ++i) {
        // The ink in pixels (y down), then where it lies measured from the bottom edge.
        const QRect ink = metrics.tightBoundingRect(drawn[i].text).translated(drawn[i].baseline);
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: ink whose last
        // row is 99 leaves 400 - 99 - 1 = 300 rows below it, so its box starts at 300 / 400 =
        // 0.75.
        const Rect expected(double(ink.left()) / size.width(), double(size.height() - ink.bottom() - 1) / size.height(),
                            double(ink.width()) / size.width(), double(ink.height()) / size.height());
        const Rect& box = lines[i].box;
        EXPECT_EQ(lines[i].text, drawn[i].text);
        // The tolerances are pixels turned into fractions: 6 pixels are 0.0075 of the width and
        // 0.015 of the height.
        EXPECT_NEAR(box.x, expected.x, 6.0 / size.width()) << i;
        EXPECT_NEAR(box.y, expected.y, 6.0 / size.height()) << i;
        // Twice the tolerance of x, since the left and the right end may each be off by 6 pixels.
        EXPECT_NEAR(box.width, expected.width, 12.0 / size.width()) << i;
        EXPECT_NEAR(box.height, expected.height, 6.0 / size.height()) << i;
    }
    // Checks the direction of y apart from the arithmetic above: the baselines at rows 100 and 320
    // of 400 lie 0.75 and 0.2 up from the bottom edge, and descenders take the first box a little
    // lower. With y counted downwards the two would change places.
    EXPECT_GT(lines[0].box.y, 0.7);  // near the top: high y
    EXPECT_LT(lines[1].box.y, 0.25);
}

TEST_F(TesseractReaderTest, BlankImagesHaveNoLines)
{
    for (const QColor& colour : {QColor(Qt::white), QColor(0x20, 0x20, 0x24)}) {
        QImage image(640, 480, QImage::Format_RGBA8888_Premultiplied);
        image.fill(colour);
        // A page without text is a successful reading with an empty list, on a dark ground as on a
        // light one.
        EXPECT_EQ(read(image), ReaderAnswer<Lines>(Lines())) << qPrintable(colour.name());
    }
    // A null image, unlike a blank one, is an error, and its description is part of the
    // comparison.
    EXPECT_EQ(read(QImage()), ReaderAnswer<Lines>(TextRecognitionError{QStringLiteral("the image is empty")}));
}

TEST_F(TesseractReaderTest, AScreenshotIsReadInBandsWithoutLosingOrRepeatingLines)
{
    const UiTextScreenshot shot = UiTextScreenshot::make(1920, 1080, 1);
    const Lines lines = linesOf(shot.image);
    EXPECT_GE(wordRecall(shot.words, allText(lines)), 0.9) << qPrintable(allText(lines));
    // Compares each pair of lines once. Where bands meet, a line could be read by both, which
    // recall alone would not show.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            // The same label may rightly stand in several places, so text alone proves no repeat.
            // The centres must also agree within 0.005, which is 9.6 pixels across 1920 and 5.4
            // pixels down 1080.
            const bool sameText = lines[i].text == lines[j].text;
            const bool samePlace = std::abs(lines[i].box.midY() - lines[j].box.midY()) < 0.005
                && std::abs(lines[i].box.midX() - lines[j].box.midX()) < 0.005;
            EXPECT_FALSE(sameText && samePlace) << "read twice: " << qPrintable(lines[i].text);
        }
    }
}

namespace {

// A list of rows as in a sidebar: one row selected (white on blue), and on others a badge
// after the label, white text on a grey pill or dark grey on a light grey tag.
QImage sidebarList(const QStringList& items, int selected, const QStringList& badges)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    QFont badgeFont = font;
    badgeFont.setPixelSize(11);
    badgeFont.setBold(true);
    // Each row takes 30 pixels, with 20 above the first and 20 below the last: six items give 40 +
    // 6 * 30 = 220.
    QImage image(360, 40 + int(items.size()) * 30, QImage::Format_RGBA8888_Premultiplied);
    image.fill(QColor(0xf3, 0xf1, 0xee));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < items.size(); ++i) {
        const int top = 20 + i * 30;
        const bool isSelected = i == selected;
        if (isSelected)
            painter.fillRect(QRect(6, top, 348, 28), QColor(0x2f, 0x6f, 0xd6));
        painter.setFont(font);
        painter.setPen(isSelected ? QColor(Qt::white) : QColor(0x22, 0x22, 0x22));
        painter.drawText(18, top + 19, items[i]);
        // The list of badges may be shorter than the items, so the index is checked first; an
        // empty string leaves its row without a badge.
        if (i < badges.size() && !badges[i].isEmpty()) {
            // The 16 pixels are a padding of 8 on either side of the text, which is why the text
            // starts at pill.left() + 8 below.
            const int width = QFontMetrics(badgeFont).horizontalAdvance(badges[i]) + 16;
            const QRect pill(18 + QFontMetrics(font).horizontalAdvance(items[i]) + 12, top + 5, width, 18);
            // Odd rows get the light grey tag, even rows the grey pill, so one list shows both
            // kinds.
            const bool tag = i % 2 == 1;
            painter.setPen(Qt::NoPen);
            painter.setBrush(tag ? QColor(0xe0, 0xe0, 0xe0) : QColor(0x8e, 0x8e, 0x93));
            // A radius of 9 is half the height of 18 and makes the pill's ends fully round; the
            // tag's corners are only softened.
            painter.drawRoundedRect(pill, tag ? 4 : 9, tag ? 4 : 9);
            painter.setFont(badgeFont);
            painter.setPen(tag ? QColor(0x55, 0x55, 0x55) : QColor(Qt::white));
            painter.drawText(pill.left() + 8, top + 18, badges[i]);
        }
    }
    return image;
}

QStringList wordsOf(const QStringList& texts)
{
    return comparableWords(texts.join(u' '));
}

// Words missing from a read text, each expected word matched once.
QStringList missing(const QStringList& expected, const QString& read)
{
    // A matched word is taken out of this copy, so a word expected twice must be read twice: "a a
    // b" read as "a b" leaves one "a" lost. Surplus words in the reading are not reported; a
    // caller that minds them has to compare the counts as well.
    QStringList found = comparableWords(read);
    QStringList lost;
    for (const QString& word : expected) {
        if (!found.removeOne(word))
            lost.append(word);
    }
    return lost;
}

} // namespace

TEST_F(TesseractReaderTest, ASelectedRowAndBadgesAreReadLikeTheRest)
{
    const QStringList items{QStringLiteral("Inbox"), QStringLiteral("Drafts"), QStringLiteral("Archive folder"),
                            QStringLiteral("Sent items"), QStringLiteral("Projects"), QStringLiteral("Settings")};
    const QStringList badges{QStringLiteral("New"), QStringLiteral("Draft"), QString(), QStringLiteral("Beta"),
                             QStringLiteral("Done"), QString()};
    // Row 2, "Archive folder", is the selected one and has no badge, so the highlight and the
    // badges are tried on separate rows.
    const Lines lines = linesOf(sidebarList(items, 2, badges));
    // Bold text of 11 pixels may lose a letter; a row or badge must not be lost.
    EXPECT_GE(wordRecall(wordsOf(items + badges), allText(lines)), 0.9) << qPrintable(allText(lines));
}

TEST_F(TesseractReaderTest, NinePixelTextIsReadWordForWord)
{
    const QStringList texts{QStringLiteral("The quick brown fox jumps over the lazy dog"),
                            QStringLiteral("Settings Window Help About"),
                            QStringLiteral("Pinned images keep their size when moved")};
    const Lines lines = linesOf(textLines(texts, 9, Qt::black, Qt::white));
    EXPECT_EQ(missing(wordsOf(texts), allText(lines)), QStringList()) << qPrintable(allText(lines));
    // The check above finds lost words only; equal counts also rule out words that were never
    // drawn.
    EXPECT_EQ(comparableWords(allText(lines)).size(), wordsOf(texts).size()) << qPrintable(allText(lines));
}

TEST_F(TesseractReaderTest, ALineAtABandBorderIsReadWhole)
{
    // Two engines cut this page between two lines a few blank rows apart; a border on the
    // first blank row below the upper line touches its descenders, and a band read without a
    // margin below them loses that line.
    const UiTextScreenshot page = UiTextScreenshot::prose(900, 700, 15, false);
    const QString text = allText(linesOf(page.image));
    // Two words may be misread, but a lost line of running text would cost more than that.
    EXPECT_LE(missing(page.words, text).size(), 2) << qPrintable(missing(page.words, text).join(u' '));
}

TEST_F(TesseractReaderTest, WordsReadInTheWrongScriptFollowTheirLine)
{
    // Russian lines with words whose letters Latin shares, and English ones the other way; in
    // these blocks the engine writes some of those words in the other script.
    const QStringList russian{
        QStringLiteral("Сахар и кофе в хорошей упаковке"), QStringLiteral("Он сказал: ВХОД ТАКСА СОК КОМА"),
        QStringLiteral("Мама мыла раму, сор у окна"), QStringLiteral("Купил сахар, рис и перец"),
        QStringLiteral("Ехал Грека через реку"), QStringLiteral("АРХИВ ОТЧЁТ ВЕК ТОК КОРА"),
        QStringLiteral("Укажите номер карты"), QStringLiteral("Мох и хмель у окна"),
        QStringLiteral("Рыба, мясо, сыр и хлеб"), QStringLiteral("Скорость: 40 км/ч"),
        QStringLiteral("ОК Отмена Сохранить"), QStringLiteral("Сервер не отвечает"),
        QStringLiteral("Эх, рано, ухо, соха, АРКА"), QStringLiteral("Нажмите кнопку ВХОД"),
        QStringLiteral("РЕКА ТЕМА ОКО МАК"), QStringLiteral("Сор, мох, ром, рука, кекс")};
    const QStringList english{
        QStringLiteral("Copy Paste Open Export"), QStringLiteral("The score was easy to see"),
        QStringLiteral("copper cocoa pop aye"), QStringLiteral("OK Cancel Apply"), QStringLiteral("HOME TEXT MAX BOX"),
        QStringLiteral("pepper by a cop"), QStringLiteral("A TAXI ECHO"), QStringLiteral("You may copy or move")};
    // The block is held by pointer because several cases render the same one; line is the
    // zero-based index of the single line that is checked.
    struct Case {
        const QStringList* block;
        int pixelSize;
        qsizetype line;
    };
    // For example, {&russian, 10, 10} draws the whole Russian block at 10 pixels and checks "ОК
    // Отмена Сохранить", and {&english, 13, 6} checks "A TAXI ECHO".
    const Case cases[] = {
        {&russian, 10, 10}, {&russian, 10, 15}, {&russian, 11, 15}, {&russian, 13, 2},
        {&english, 13, 6},  {&english, 14, 3},  {&english, 16, 6},  {&english, 10, 7},
    };
    for (const Case& c : cases) {
        const QStringList read = allText(linesOf(textLines(*c.block, c.pixelSize, QColor(0x20, 0x20, 0x20), Qt::white)))
                                     .split(u'\n');
        // A lost or split line would shift the indexes and compare the wrong lines, so the count
        // comes first.
        ASSERT_EQ(read.size(), c.block->size()) << c.pixelSize << " px:\n" << qPrintable(read.join(u'\n'));
        // The strings are compared by code point: Cyrillic "ОК" and Latin "OK" look alike in print
        // but differ here, which is exactly the mistake this test looks for.
        EXPECT_EQ(read[c.line], c.block->at(c.line)) << c.pixelSize << " px";
    }
}

TEST_F(TesseractReaderTest, TwoColumnsAreCopiedOneAfterTheOther)
{
    // Two columns of running text side by side, their lines at the same heights.
    const QStringList left{QStringLiteral("The museum opens its new wing next spring."),
                           QStringLiteral("Visitors will walk through rooms of maps,"),
                           QStringLiteral("old instruments and letters written by"),
                           QStringLiteral("sailors who crossed the northern sea.")};
    const QStringList right{QStringLiteral("To install the package, open a terminal"),
                            QStringLiteral("and run the command shown below. The"),
                            QStringLiteral("installer checks your system and asks"),
                            QStringLiteral("before it changes any of your settings.")};
    QImage image(960, 200, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    QPainter painter(&image);
    painter.setFont(font);
    for (int i = 0; i < 4; ++i) {
        // Both columns share each baseline, so a reading straight across the page would join the
        // halves of two unrelated sentences.
        painter.drawText(24, 40 + i * 22, left[i]);
        painter.drawText(500, 40 + i * 22, right[i]);
    }
    painter.end();

    const QString text = TextAssembly::join(linesOf(image), false);
    const QStringList paragraphs = text.split(u'\n');
    // The four lines of each column must come back as one paragraph. Keeping every printed line
    // apart would give more than two, and the recall checks below then tell whether the left
    // column comes first and unmixed.
    ASSERT_EQ(paragraphs.size(), 2) << qPrintable(text);
    EXPECT_GE(wordRecall(wordsOf(left), paragraphs[0]), 0.95) << qPrintable(text);
    EXPECT_GE(wordRecall(wordsOf(right), paragraphs[1]), 0.95) << qPrintable(text);
}

TEST_F(TesseractReaderTest, TheTranscriptIsTheTextOfTheReadingUnderWay)
{
    const QImage image = textLines({QStringLiteral("First line of the note"), QStringLiteral("and the second one")}, 24,
                                   Qt::black, Qt::white);
    // Cancelled before it is used, so a transcript that succeeds with this token can only have its
    // text from the other reading. The token is const and can still be cancelled.
    const CancellationToken stopped;
    stopped.cancel();

    // A reading of the same picture is under way: its text is taken, no reading of its own
    // is made (the stopped token would end one at once).
    QFuture<ReaderAnswer<Lines>> reading = reader->lines(image, CancellationToken());
    // Must follow the start of the reading at once, with the same QImage and no wait in between,
    // for that reading to be still under way.
    QFuture<ReaderAnswer<QString>> transcript = reader->transcript(image, stopped);
    transcript.waitForFinished();
    reading.waitForFinished();
    // The stopped token belongs to the transcript alone: the reading it draws on must still end
    // with its lines.
    ASSERT_TRUE(std::holds_alternative<Lines>(reading.result()));
    EXPECT_EQ(transcript.result(), ReaderAnswer<QString>(QStringLiteral("First line of the note\nand the second one")));

    // Another picture (the same pixels, other data) has no reading: one is made, and stopped.
    QFuture<ReaderAnswer<QString>> own = reader->transcript(image.copy(), stopped);
    own.waitForFinished();
    EXPECT_TRUE(std::holds_alternative<TextRecognitionError>(own.result()));

    QFuture<ReaderAnswer<QString>> whole = reader->transcript(image.copy(), CancellationToken());
    whole.waitForFinished();
    // A transcript that makes its own reading must give the same text as one taken from a reading
    // under way.
    EXPECT_EQ(whole.result(), transcript.result());
}

TEST_F(TesseractReaderTest, AStoppedReadingAnswersWithAnError)
{
    const CancellationToken stop;
    // Cancelling before the reading starts keeps the outcome independent of how fast the engines
    // are.
    stop.cancel();
    const ReaderAnswer<Lines> answer = read(UiTextScreenshot::make(800, 600, 1).image, stop);
    EXPECT_EQ(answer, ReaderAnswer<Lines>(TextRecognitionError{QStringLiteral("the text reading was stopped")}));
}

TEST_F(TesseractReaderTest, TheWarmUpSampleReadsAsItsText)
{
    const std::optional<QImage> sample = VisionTextRecognizer::sampleImage();
    // The optional is dereferenced below, which is undefined when it is empty, so the test must
    // stop here.
    ASSERT_TRUE(sample);
    const Lines lines = linesOf(*sample);
    EXPECT_EQ(allText(lines), QStringLiteral("Brackwen Привет 123"));
}

TEST(TesseractReaderLanguages, PreferredFirstThenRussianAndEnglish)
{
    struct Case {
        QStringList preferred;
        QStringList expected;
    };
    // Preferred languages keep their order, then ru-RU and en-US are added where they are absent.
    // Underscores become hyphens before duplicates are dropped, so en_GB and en-GB leave one
    // en-GB; that does not count as en-US, which is still added.
    const Case cases[] = {
        {{QStringLiteral("ru-RU"), QStringLiteral("de-DE")},
         {QStringLiteral("ru-RU"), QStringLiteral("de-DE"), QStringLiteral("en-US")}},
        {{QStringLiteral("en-US")}, {QStringLiteral("en-US"), QStringLiteral("ru-RU")}},
        {{QStringLiteral("en_GB"), QStringLiteral("en-GB")},
         {QStringLiteral("en-GB"), QStringLiteral("ru-RU"), QStringLiteral("en-US")}},
        {{}, {QStringLiteral("ru-RU"), QStringLiteral("en-US")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TesseractReader::recognitionLanguages(c.preferred), c.expected) << qPrintable(c.preferred.join(u','));
}

TEST(TesseractReaderLanguages, EngineLanguagesAreTheInstalledOnesInOrder)
{
    struct Case {
        QStringList languages;
        QStringList installed;
        QString expected;
    };
    // The result follows the order of the wanted languages, not of the installed ones: ru-RU
    // before en-US gives "rus+eng" although eng is installed first. Languages without installed
    // data are left out, as de-DE is in the first case, and two tags for the same data, en-US and
    // en, name it once. Chinese is told apart by script or region: zh-Hant-TW gives chi_tra, zh-CN
    // chi_sim. When nothing matches, the string is empty.
    const Case cases[] = {
        {{QStringLiteral("ru-RU"), QStringLiteral("de-DE"), QStringLiteral("en-US")},
         {QStringLiteral("eng"), QStringLiteral("rus")}, QStringLiteral("rus+eng")},
        {{QStringLiteral("en-US"), QStringLiteral("en"), QStringLiteral("ru-RU")},
         {QStringLiteral("deu"), QStringLiteral("eng"), QStringLiteral("rus")}, QStringLiteral("eng+rus")},
        {{QStringLiteral("de-DE"), QStringLiteral("fr-FR")}, {QStringLiteral("deu"), QStringLiteral("fra")},
         QStringLiteral("deu+fra")},
        {{QStringLiteral("zh-Hant-TW"), QStringLiteral("zh-CN")}, {QStringLiteral("chi_sim"), QStringLiteral("chi_tra")},
         QStringLiteral("chi_tra+chi_sim")},
        {{QStringLiteral("C"), QStringLiteral("uk-UA")}, {QStringLiteral("eng")}, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TesseractReader::engineLanguages(c.languages, c.installed), c.expected)
            << qPrintable(c.languages.join(u','));
}

TEST(TesseractReaderLanguages, InstalledLanguagesComeFromTheDataFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The files stay empty, as only their names matter here. The osd data must not be listed as a
    // language, nor a file with another ending.
    for (const char* name : {"eng.traineddata", "osd.traineddata", "rus.traineddata", "notes.txt"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(TesseractReader::installedLanguages(folder.path()), (QStringList{QStringLiteral("eng"), QStringLiteral("rus")}));
    EXPECT_TRUE(TesseractReader::installedLanguages(QString()).isEmpty());

    // The variable belongs to the whole process, so its value is kept and put back for the tests
    // that follow. The checks made meanwhile are EXPECTs, which do not return early and skip the
    // restoring.
    const QByteArray saved = qgetenv("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", QFile::encodeName(folder.path()));
    EXPECT_EQ(TesseractReader::dataFolder(), QDir(folder.path()).absolutePath());
    // A prefix without language data is passed over for the installed data.
    qputenv("TESSDATA_PREFIX", QFile::encodeName(folder.filePath(QStringLiteral("missing"))));
    // Taken while the variable still names the missing folder, but checked only after it has been
    // restored.
    const QString installed = TesseractReader::dataFolder();
    // A null value means the variable was not set at all, which differs from set but empty, so it
    // is removed again rather than set to nothing.
    if (saved.isNull())
        qunsetenv("TESSDATA_PREFIX");
    else
        qputenv("TESSDATA_PREFIX", saved);
    EXPECT_FALSE(installed.isEmpty());
    // These two checks need the English and Russian data to be installed on the machine that runs
    // the tests.
    EXPECT_TRUE(TesseractReader::installedLanguages(installed).contains(QStringLiteral("eng")));
    EXPECT_TRUE(TesseractReader::installedLanguages(installed).contains(QStringLiteral("rus")));
}

// Each line carries its words, whose texts make the line and whose boxes stand where the
// words were drawn (for selecting text on a picture).
TEST_F(TesseractReaderTest, LinesCarryTheirWordsWithTheirBoxes)
{
    QImage image(720, 120, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    const QStringList words{QStringLiteral("Pinned"), QStringLiteral("words"), QStringLiteral("Привет")};
    QList<QRect> drawn;
    int x = 40;
    for (const QString& word : words) {
        painter.drawText(x, 70, word);
        // Runs from the font's ascent down to the baseline and leaves out descenders, so it is
        // only a rough frame: the test asks that the boxes overlap and their centres agree across,
        // not that the edges match.
        drawn.append(QRect(x, 70 - metrics.ascent(), metrics.horizontalAdvance(word), metrics.ascent()));
        // Advancing by the width of a space keeps the words close enough to count as one line.
        x += metrics.horizontalAdvance(word) + metrics.horizontalAdvance(QLatin1Char(' '));
    }
    painter.end();

    const Lines lines = linesOf(image);
    ASSERT_EQ(lines.size(), 1);
    const RecognizedLine& line = lines[0];
    // Guards the loop, which uses the same index for the words read and the rectangles drawn.
    ASSERT_EQ(line.words.size(), words.size()) << qPrintable(line.text);
    QStringList texts;
    for (qsizetype i = 0; i < line.words.size(); ++i) {
        texts.append(line.words[i].text);
        const Rect& box = line.words[i].box;
        // Back to pixels, top-down.
        const QRectF found(box.x * image.width(), (1 - box.y - box.height) * image.height(), box.width * image.width(),
                           box.height * image.height());
        EXPECT_TRUE(found.intersects(drawn[i])) << qPrintable(line.words[i].text);
        EXPECT_NEAR(found.center().x(), QRectF(drawn[i]).center().x(), 12) << qPrintable(line.words[i].text);
    }
    EXPECT_EQ(texts, words);
    // The line's text must be its words joined by single spaces, so that text selected word by
    // word agrees with the whole line.
    EXPECT_EQ(texts.join(QLatin1Char(' ')), line.text);
}
