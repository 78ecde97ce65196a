#include "Tarnwick/Core/Text/TextAssembly.h"
#include "Tarnwick/Platform/Text/ScriptFollowing.h"
#include "Tarnwick/Platform/Text/TesseractReader.h"
#include "Tarnwick/Platform/tests/Text/RowScores.h"
#include "Tarnwick/Platform/tests/Text/UiTextScreenshot.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

using namespace tarnwick;
using namespace tarnwick::testing;
using namespace Qt::StringLiterals;

namespace {

using Lines = QList<RecognizedLine>;

// Screens of real programs, taken under Xvfb and openbox and cropped (fixtures/NAME.png), with
// their true text (NAME.txt): xterm (DejaVu Sans Mono 11) with a man page and shell
// commands, xterm (DejaVu Sans Mono 10) with the head of an ls -l listing, xterm (DejaVu Sans
// Mono 14 and 9, dark and light) with Russian file names among shell commands and a Russian
// manual page, Chromium with English, Russian and mixed prose and buttons, GTK dialogs (zenity).
struct Screen {
    const char* name;
    // The word F1 of `tesseract NAME.png stdout -l eng` (rus for the Russian screen, eng+rus
    // for the mixed one), measured once with bench_text_screens and cut to three decimals.
    double commandLineF1;
    bool english;  // no Cyrillic letter may be read
    bool exact;    // every word read as written
};

constexpr Screen screens[] = {
    {"terminal-man-ls", 0.892, true, false},
    {"terminal-shell", 0.926, true, false},
    {"terminal-listing", 0.767, true, false},
    {"browser-english", 0.987, true, false},
    {"dialog-question", 0.944, true, false},
    {"dialog-info", 0.923, true, false},
    {"browser-russian", 0.987, false, true},
    {"browser-mixed", 0.940, false, false},
    {"terminal-ru-files-dark14", 0.733, false, false},
    {"terminal-ru-files-dark9", 0.678, false, false},
    {"terminal-ru-files-light14", 0.717, false, false},
    {"terminal-ru-files-light9", 0.678, false, false},
    {"terminal-ru-man-dark14", 0.891, false, false},
    {"terminal-ru-man-dark9", 0.879, false, false},
    {"terminal-ru-man-light14", 0.891, false, false},
    {"terminal-ru-man-light9", 0.879, false, false},
};

// Readers with one, two and eight engines, for the whole suite: engines take a while to load.
class RealScreenTest : public ::testing::Test {
protected:
    static constexpr std::array<int, 3> engineCounts{1, 2, 8};

    static void SetUpTestSuite()
    {
        for (size_t i = 0; i < engineCounts.size(); ++i)
            readers[i] = std::make_unique<TesseractReader>(engineCounts[i]);
    }
    static void TearDownTestSuite()
    {
        for (auto& reader : readers)
            reader.reset();
    }

    static QString read(TesseractReader& reader, const QImage& image)
    {
        QFuture<ReaderAnswer<Lines>> job = reader.lines(image, CancellationToken());
        job.waitForFinished();
        const ReaderAnswer<Lines> answer = job.result();
        if (const auto* error = std::get_if<TextRecognitionError>(&answer)) {
            ADD_FAILURE() << "reading failed: " << error->description.toStdString();
            return {};
        }
        return TextAssembly::join(std::get<Lines>(answer), true);
    }

    static inline std::array<std::unique_ptr<TesseractReader>, engineCounts.size()> readers;
};

QString fixture(const QString& file)
{
    QFile in(QStringLiteral(BRACKWEN_TEXT_FIXTURES "/") + file);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

int cyrillicLetters(const QString& text)
{
    return int(std::count_if(text.begin(), text.end(), [](QChar c) {
        return ScriptFollowing::scriptOf(c) == ScriptFollowing::Script::cyrillic;
    }));
}

} // namespace

TEST_F(RealScreenTest, ReadsAtLeastAsWellAsTheCommandLineTheSameWithAnyNumberOfEnginesAndEnglishInLatin)
{
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        const QString name = QString::fromLatin1(screen.name);
        const QImage image(QStringLiteral(BRACKWEN_TEXT_FIXTURES "/") + name + QStringLiteral(".png"));
        const QStringList truth = comparableWords(fixture(name + QStringLiteral(".txt")));
        ASSERT_FALSE(image.isNull());
        ASSERT_FALSE(truth.isEmpty());

        const QString text = read(*readers[0], image);
        for (size_t i = 1; i < readers.size(); ++i)
            EXPECT_EQ(read(*readers[i], image).toStdString(), text.toStdString()) << engineCounts[i] << " engines";
        const WordScores scores = wordScores(truth, text);
        EXPECT_GE(scores.f1, screen.commandLineF1) << "precision " << scores.precision << ", recall " << scores.recall
                                                   << "\nread: " << qPrintable(text);
        if (screen.english) {
            EXPECT_EQ(cyrillicLetters(text), 0) << qPrintable(text);
        }
        if (screen.exact) {
            EXPECT_EQ(comparableWords(text), truth) << qPrintable(text);
        }
    }
}

TEST_F(RealScreenTest, ATerminalListingReadsLineByLineEveryColumnInItsPlace)
{
    // The listing's columns stand far apart (its widest size is off screen), its link counts
    // are one digit, its permissions all look-alikes of Cyrillic letters. The engine's own
    // reading of such print mistakes r and w at times ("-tw-r--r--"), so the permissions are
    // held to their length and script; every other column to its text.
    const QImage image(QStringLiteral(BRACKWEN_TEXT_FIXTURES "/terminal-listing.png"));
    const QStringList truth = fixture(QStringLiteral("terminal-listing.txt")).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(truth.size(), 8);

    QFuture<ReaderAnswer<QString>> transcript = readers[0]->transcript(image, CancellationToken());
    transcript.waitForFinished();
    const ReaderAnswer<QString> answer = transcript.result();
    const auto* whole = std::get_if<QString>(&answer);
    ASSERT_NE(whole, nullptr);
    const QString texts[] = {read(*readers[0], image), read(*readers[2], image), *whole};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QStringList lines = text.split(u'\n');
        ASSERT_EQ(lines.size(), truth.size());
        for (qsizetype i = 0; i < truth.size(); ++i) {
            const QStringList expected = truth[i].split(u' ', Qt::SkipEmptyParts);
            const QStringList words = lines[i].split(u' ', Qt::SkipEmptyParts);
            ASSERT_EQ(words.size(), expected.size()) << qPrintable(lines[i]);
            EXPECT_EQ(words[0].size(), 10) << qPrintable(lines[i]);
            EXPECT_EQ(cyrillicLetters(words[0]), 0) << qPrintable(lines[i]);
            EXPECT_EQ(words.mid(1), expected.mid(1)) << qPrintable(lines[i]);
        }
    }
}

TEST_F(RealScreenTest, WordsOfARussianTerminalAreReadInTheirOwnScript)
{
    // Latin and Cyrillic letters drawn alike stand side by side in these screens: English words
    // among Russian ones keep their Latin letters, Russian words theirs; З is not read as 3.
    struct Words {
        const char* screen;
        QStringList words;
    };
    const QStringList files{u"cd"_s, u"notes.md"_s, u"deploy.sh"_s, u"Загрузки"_s, u"апр"_s, u"user"_s, u"user"_s,
                            u"user"_s, u"user"_s, u"user"_s, u"user"_s, u"user"_s, u"user"_s};
    const QStringList manual{u"a"_s, u"all"_s};
    const Words screens[] = {
        {"terminal-ru-files-dark14", files}, {"terminal-ru-files-dark9", files},
        {"terminal-ru-files-light14", files}, {"terminal-ru-files-light9", files},
        {"terminal-ru-man-dark14", manual}, {"terminal-ru-man-dark9", manual},
        {"terminal-ru-man-light14", manual}, {"terminal-ru-man-light9", manual},
    };
    for (const Words& screen : screens) {
        SCOPED_TRACE(screen.screen);
        const QImage image(QStringLiteral(BRACKWEN_TEXT_FIXTURES "/") + QString::fromLatin1(screen.screen)
                           + QStringLiteral(".png"));
        ASSERT_FALSE(image.isNull());
        const QString text = read(*readers[1], image);
        QStringList missing = screen.words;
        for (const QString& word : comparableWords(text))
            missing.removeOne(word);
        EXPECT_TRUE(missing.isEmpty()) << "not read: " << qPrintable(missing.join(u' ')) << "\nread: " << qPrintable(text);
    }
}

TEST_F(RealScreenTest, TerminalTablesAreReadRowByRowInOrder)
{
    // xterm showing ls -l, ls -la, df -h and ps tables (fixtures/table-*), in DejaVu Sans Mono
    // at several sizes and in xterm's bitmap font, light and dark. A row whose first cell
    // stands three cells apart from the rest (a one-digit link count) came out in two, the
    // permissions of the rows on end ahead of them. Each row is read whole on a line of its
    // own (RowScores), in order; one a screen may come apart by misread letters (the command
    // line's "/usr" read as "Aur"), no more, and of all the rows at least 95 %.
    const char* const tables[] = {
        "table-ls-usr-dejavu-light", "table-ls-usr-dejavu-dark", "table-ls-usr-dejavu10-light",
        "table-ls-usr-dejavu13-dark", "table-ls-usr-fixed-light", "table-ls-usr-fixed-dark",
        "table-ls-la-dejavu-light", "table-ls-la-dejavu-dark", "table-ls-la-fixed-light",
        "table-ls-la-fixed-dark", "table-df-dejavu-light", "table-df-dejavu-dark",
        "table-df-fixed-light", "table-df-fixed-dark", "table-ps-dejavu-light",
        "table-ps-dejavu-dark", "table-ps-fixed-light", "table-ps-fixed-dark",
    };
    int rows = 0;
    int whole = 0;
    for (const char* table : tables) {
        SCOPED_TRACE(table);
        const QString name = QString::fromLatin1(table);
        const QImage image(QStringLiteral(BRACKWEN_TEXT_FIXTURES "/") + name + QStringLiteral(".png"));
        const QString truth = fixture(name + QStringLiteral(".txt"));
        ASSERT_FALSE(image.isNull());
        ASSERT_FALSE(truth.isEmpty());
        const QString text = read(*readers[1], image);
        const RowScores scores = rowScores(truth, text);
        EXPECT_LE(scores.rows - scores.whole, 1) << "apart:\n" << qPrintable(scores.apart.join(u'\n'))
                                                 << "\nread:\n" << qPrintable(text);
        EXPECT_TRUE(scores.inOrder) << qPrintable(text);
        rows += scores.rows;
        whole += scores.whole;
    }
    EXPECT_GE(whole, 0.95 * rows) << whole << " of " << rows << " rows whole";
}

namespace {

// The words of a screen's true text of the pattern that a reading of the screen lacks.
QStringList wordsNotRead(TesseractReader& reader, const QString& name, const QRegularExpression& pattern, QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QImage image(QStringLiteral(BRACKWEN_TEXT_FIXTURES "/") + name + QStringLiteral(".png"));
    EXPECT_FALSE(image.isNull());
    QStringList missing;
    for (const QString& word : fixture(name + QStringLiteral(".txt")).split(blanks)) {
        if (pattern.match(word).hasMatch())
            missing.append(word);
    }
    EXPECT_FALSE(missing.isEmpty());
    QFuture<ReaderAnswer<Lines>> job = reader.lines(image, CancellationToken());
    job.waitForFinished();
    const ReaderAnswer<Lines> answer = job.result();
    text = std::holds_alternative<Lines>(answer) ? TextAssembly::join(std::get<Lines>(answer), true) : QString();
    for (const QString& word : text.split(blanks))
        missing.removeOne(word);
    return missing;
}

// The file modes of a listing's true text that a reading of its screen lacks.
QStringList modesNotRead(TesseractReader& reader, const QString& name, QString& text)
{
    static const QRegularExpression mode(QStringLiteral("^[-dlp][-rwxsStT]{9}$"));
    return wordsNotRead(reader, name, mode, text);
}

} // namespace

TEST_F(RealScreenTest, TheFileModesOfListingsAreReadAsWritten)
{
    // The engine read w as u in every mode of the bitmap font's listings ("druxr-xr-x",
    // "lruxruxrux"), and r as t in a DejaVu listing's; the modes are read as written. A text
    // capture whose left edge cut a pixel off the first cell (terminal-files-6x13-cut) lost
    // the first dash of two modes ("ru-r--r--").
    const char* const listings[] = {
        "table-ls-usr-dejavu-light", "table-ls-usr-dejavu13-dark", "table-ls-usr-fixed-light",
        "table-ls-usr-fixed-dark",   "table-ls-la-dejavu-dark",    "table-ls-la-fixed-light",
        "table-ls-la-fixed-dark",    "terminal-listing",           "terminal-files-6x13-cut",
    };
    for (const char* listing : listings) {
        SCOPED_TRACE(listing);
        QString text;
        const QStringList missing = modesNotRead(*readers[1], QString::fromLatin1(listing), text);
        EXPECT_TRUE(missing.isEmpty()) << "not read: " << qPrintable(missing.join(u' ')) << "\nread:\n" << qPrintable(text);
    }
}

TEST_F(RealScreenTest, TheFileModesOfOrdinaryFilesListedInBitmapFontsAreReadAsWritten)
{
    // ls -la of a folder of ordinary files and of /etc in xterm's 7x13, 9x15 and 10x20, light,
    // dark and green on black (fixtures/term-*, taken by scripts/terminal-screens): the rows
    // of files came without their modes, or with r and w read as Cyrillic letters and the
    // modes then read again alone as "rere", or with w read as y.
    // Each font in each theme once, to keep the test short.
    const char* const screens[] = {
        "term-ls-files-7x13-light", "term-ls-files-9x15-dark",   "term-ls-files-10x20-green",
        "term-ls-etc-7x13-green",   "term-ls-etc-9x15-light",    "term-ls-etc-10x20-dark",
    };
    for (const char* screen : screens) {
        SCOPED_TRACE(screen);
        QString text;
        const QStringList missing = modesNotRead(*readers[1], QString::fromLatin1(screen), text);
        EXPECT_TRUE(missing.isEmpty()) << "not read: " << qPrintable(missing.join(u' ')) << "\nread:\n" << qPrintable(text);
    }
}

TEST_F(RealScreenTest, TheSizesOfDfInBitmapFontsKeepTheirUnits)
{
    // df -hT in xterm's 6x13, 7x13, 9x15 and 10x20 and in DejaVu Sans Mono (fixtures/term-df-ht-*),
    // and df -h in fixed (table-df-fixed-dark): the engine read the G of every size as 6 ("3.96",
    // "986", "8006"), and the page settled the G's glyph as 6 beside the true 6s; 9x15's G reads
    // as 6 even alone. Read alone again, words took back signs the page had settled ("frun",
    // "Usez"); "nvme0n1p2" lost its digits among letters. In the bitmap fonts every size, device,
    // mount point and "Use%" is read as written; in DejaVu at most two of each screen's.
    static const QRegularExpression sizesAndSigns(QStringLiteral("^(\\d+(\\.\\d+)?[KMGT]|/.*|Use%)$"));
    const std::pair<const char*, qsizetype> screens[] = {
        {"term-df-ht-6x13-dark", 0},   {"term-df-ht-7x13-green", 0},  {"term-df-ht-9x15-dark", 0},
        {"term-df-ht-10x20-light", 0}, {"table-df-fixed-dark", 0},    {"term-df-ht-dejavu-dark", 2},
    };
    for (const auto& [screen, misread] : screens) {
        SCOPED_TRACE(screen);
        QString text;
        const QStringList missing = wordsNotRead(*readers[1], QString::fromLatin1(screen), sizesAndSigns, text);
        EXPECT_LE(missing.size(), misread) << "not read: " << qPrintable(missing.join(u' ')) << "\nread:\n"
                                           << qPrintable(text);
    }
}

TEST_F(RealScreenTest, PsInFixedKeepsItsStatesAndNumbers)
{
    // ps -eo user,pid,%cpu,%mem,rss,stat,comm in xterm's fixed (fixtures/table-ps-fixed-*): the
    // engine read the l of "Sl" and "Rl" as 1 or ] (6x13 draws it much like its 1), and the
    // lone 6 of "7060" as 5. Every state and number is read as written.
    static const QRegularExpression statesAndNumbers(QStringLiteral("^(\\d+(\\.\\d+)?|[RSI][sl+]?)$"));
    for (const char* screen : {"table-ps-fixed-light", "table-ps-fixed-dark"}) {
        SCOPED_TRACE(screen);
        QString text;
        const QStringList missing = wordsNotRead(*readers[1], QString::fromLatin1(screen), statesAndNumbers, text);
        EXPECT_TRUE(missing.isEmpty()) << "not read: " << qPrintable(missing.join(u' ')) << "\nread:\n" << qPrintable(text);
    }
}
