// Text recognition of real screens against the tesseract command line: for every PNG of the
// folders with its true text beside it (name.png, name.txt), the word precision and recall,
// the Cyrillic letters read where the true text has none, the true text's rows read whole, of
// them read letter for letter (blanks between words collapsed) and in order (RowScores), and
// the character error rate (the edits from the true text to the text read, lines joined with
// newlines and runs of blanks collapsed, over the true text's length); for our reader with
// each engine count asked for (and whether they all read the same text), and for the command
// line with the languages of the true text (eng, rus or both). Then the sums of the rows and
// the character error rate of all the characters, for the xterm screens in bitmap fonts
// (xterm-TEXT-FONT-..., FONT a size such as 6x13, or fixed), those in smoothed fonts (dejavu,
// liberation, noto) and the other screens apart.
//
//   bench_text_screens [folder...] [--engines 1,2,8] [--dump folder] [--only substring]
//                      [--no-command-line]
//
// Run from the source folder: the folders default to the fixtures of the reader's tests and
// their xterm/ screens (scripts/terminal-screens --drag). --only reads just the screens whose
// name holds the substring; --no-command-line leaves out the tesseract command line (about a
// second a screen more); --dump writes every text read.

#include "Tarnwick/Core/Text/TextAssembly.h"
#include "Tarnwick/Platform/Text/ScriptFollowing.h"
#include "Tarnwick/Platform/Text/TesseractReader.h"
#include "Tarnwick/Platform/tests/Text/RowScores.h"
#include "Tarnwick/Platform/tests/Text/UiTextScreenshot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tarnwick;
using tarnwick::testing::WordScores;

namespace {

enum class FontKind { bitmap, smoothed, other };

constexpr std::array<const char*, 3> fontKindNames{"bitmap fonts", "smoothed fonts", "other screens"};

// From the name scripts/terminal-screens gives: xterm-TEXT-FONT-THEME-CURSOR[-cut].
FontKind fontKindOf(const QString& name)
{
    const QStringList parts = name.split(u'-');
    if (parts.size() < 3 || parts.front() != QLatin1String("xterm"))
        return FontKind::other;
    const QString& font = parts[2];
    static const QRegularExpression bitmap(QStringLiteral("^(\\d+x\\d+|fixed)$"));
    if (bitmap.match(font).hasMatch())
        return FontKind::bitmap;
    for (const char* family : {"dejavu", "liberation", "noto"}) {
        if (font.startsWith(QLatin1String(family)))
            return FontKind::smoothed;
    }
    return FontKind::other;
}

struct Screen {
    QString name;
    QString file;
    QImage image;
    QString truth;
    FontKind kind = FontKind::other;
};

struct Options {
    QStringList folders;
    QString dump;
    QString only;
    std::vector<int> engineCounts{1, 2, 8};
    bool commandLine = true;
};

Options parseOptions(const QStringList& arguments)
{
    Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool valueFollows = i + 1 < arguments.size();
        if (argument == QLatin1String("--engines") && valueFollows) {
            options.engineCounts.clear();
            for (const QString& count : arguments[++i].split(u','))
                options.engineCounts.push_back(std::max(1, count.toInt()));
        } else if (argument == QLatin1String("--dump") && valueFollows) {
            options.dump = arguments[++i];
        } else if (argument == QLatin1String("--only") && valueFollows) {
            options.only = arguments[++i];
        } else if (argument == QLatin1String("--no-command-line")) {
            options.commandLine = false;
        } else {
            options.folders.append(argument);
        }
    }
    if (options.folders.isEmpty())
        options.folders = {QStringLiteral("Tarnwick/Platform/tests/Text/fixtures"),
                           QStringLiteral("Tarnwick/Platform/tests/Text/fixtures/xterm")};
    return options;
}

std::vector<Screen> loadScreens(const Options& options)
{
    std::vector<Screen> screens;
    for (const QString& folder : options.folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
            const QString name = file.chopped(4);
            if (!options.only.isEmpty() && !name.contains(options.only))
                continue;
            QFile truth(dir.filePath(name + QStringLiteral(".txt")));
            if (!truth.open(QIODevice::ReadOnly))
                continue;
            screens.push_back({name, dir.filePath(file), QImage(dir.filePath(file)), QString::fromUtf8(truth.readAll()),
                               fontKindOf(name)});
        }
    }
    return screens;
}

int cyrillicLetters(const QString& text)
{
    int count = 0;
    for (const QChar c : text)
        count += ScriptFollowing::scriptOf(c) == ScriptFollowing::Script::cyrillic;
    return count;
}

int latinLetters(const QString& text)
{
    int count = 0;
    for (const QChar c : text)
        count += ScriptFollowing::scriptOf(c) == ScriptFollowing::Script::latin;
    return count;
}

QString readText(TesseractReader& reader, const QImage& image)
{
    QFuture<ReaderAnswer<QList<RecognizedLine>>> job = reader.lines(image, CancellationToken());
    job.waitForFinished();
    const ReaderAnswer<QList<RecognizedLine>> answer = job.result();
    if (const auto* lines = std::get_if<QList<RecognizedLine>>(&answer))
        return TextAssembly::join(*lines, true);
    return {};
}

QString commandLine(const Screen& screen)
{
    const bool latin = latinLetters(screen.truth) > 0;
    const bool cyrillic = cyrillicLetters(screen.truth) > 0;
    const QString languages = cyrillic ? (latin ? QStringLiteral("eng+rus") : QStringLiteral("rus"))
                                       : QStringLiteral("eng");
    QProcess tesseract;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(environment);
    tesseract.start(QStringLiteral("tesseract"), {screen.file, QStringLiteral("stdout"), QStringLiteral("-l"), languages});
    tesseract.waitForFinished(120000);
    return QString::fromUtf8(tesseract.readAllStandardOutput());
}

// The characters of a text as compared: its non-empty lines, blanks collapsed, joined by newlines.
QString comparableCharacters(const QString& text)
{
    return testing::nonEmptyLines(text).join(u'\n');
}

// What one reading of a screen scored.
struct Reading {
    WordScores words;
    int cyrillic = 0;
    testing::RowScores rows;
    qsizetype edits = 0;       // from the true text's characters to the read ones
    qsizetype characters = 0;  // of the true text

    double characterErrorRate() const { return characters > 0 ? double(edits) / double(characters) : 0.0; }
};

Reading score(const Screen& screen, const QString& read)
{
    const QString truth = comparableCharacters(screen.truth);
    Reading reading;
    reading.words = testing::wordScores(testing::comparableWords(screen.truth), read);
    reading.cyrillic = cyrillicLetters(screen.truth) == 0 ? cyrillicLetters(read) : 0;
    reading.rows = testing::rowScores(screen.truth, read);
    reading.edits = testing::editDistance(truth, comparableCharacters(read));
    reading.characters = truth.size();
    return reading;
}

QString figures(const Reading& reading)
{
    return QString::asprintf("%5.3f %5.3f %5.3f %4d %3d/%-3d %3d %3s %6.2f", reading.words.precision,
                             reading.words.recall, reading.words.f1, reading.cyrillic, reading.rows.whole,
                             reading.rows.rows, reading.rows.exact, reading.rows.inOrder ? "yes" : "no",
                             100 * reading.characterErrorRate());
}

// The sums over a group of screens.
struct Totals {
    int screens = 0;
    int rows = 0;
    int whole = 0;
    int exact = 0;
    int inOrder = 0;
    qsizetype edits = 0;
    qsizetype characters = 0;
    double seconds = 0;

    void add(const Reading& reading, double readingSeconds)
    {
        ++screens;
        rows += reading.rows.rows;
        whole += reading.rows.whole;
        exact += reading.rows.exact;
        inOrder += reading.rows.inOrder;
        edits += reading.edits;
        characters += reading.characters;
        seconds += readingSeconds;
    }
};

double percent(double part, double whole)
{
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

void printTotals(const char* reader, const char* group, const Totals& totals)
{
    std::printf("%-12s %-14s %4d screens %5d rows %5d whole (%5.1f %%) %5d exact (%5.1f %%) %3d in order  "
                "CER %6.2f %% (%lld edits of %lld characters) %7.1f s\n",
                reader, group, totals.screens, totals.rows, totals.whole, percent(totals.whole, totals.rows),
                totals.exact, percent(totals.exact, totals.rows), totals.inOrder,
                percent(double(totals.edits), double(totals.characters)), static_cast<long long>(totals.edits),
                static_cast<long long>(totals.characters), totals.seconds);
}

void writeDump(const QString& folder, const QString& name, const QString& text)
{
    QFile out(QDir(folder).filePath(name));
    if (out.open(QIODevice::WriteOnly))
        out.write(text.toUtf8());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const Options options = parseOptions(app.arguments().mid(1));
    if (!options.dump.isEmpty())
        QDir().mkpath(options.dump);
    const std::vector<Screen> screens = loadScreens(options);
    if (screens.empty()) {
        std::fprintf(stderr, "no screens (name.png with name.txt) in %s\n", qPrintable(options.folders.join(u' ')));
        return 1;
    }
    const std::vector<int>& engineCounts = options.engineCounts;

    std::vector<std::unique_ptr<TesseractReader>> readers;
    for (int count : engineCounts) {
        readers.push_back(std::make_unique<TesseractReader>(count));
        readText(*readers.back(), screens.front().image);  // loads the engines
    }
    int nameWidth = 6;
    for (const Screen& screen : screens)
        nameWidth = std::max(nameWidth, int(screen.name.size()));
    std::printf("%-*s %5s | %-45s %6s %-8s |%s\n", nameWidth, "", "", "ours", "", "",
                options.commandLine ? " command line" : "");
    std::printf("%-*s %5s | %5s %5s %5s %4s %7s %3s %3s %6s %6s %-8s |", nameWidth, "screen", "words", "P", "R", "F1",
                "cyr", "rows", "ex", "ord", "cer%", "s", "engines");
    if (options.commandLine)
        std::printf(" %5s %5s %5s %4s %7s %3s %3s %6s", "P", "R", "F1", "cyr", "rows", "ex", "ord", "cer%");
    std::printf("\n");

    std::array<Totals, 3> ours{};
    std::array<Totals, 3> theirs{};
    Totals oursAll;
    Totals theirsAll;
    for (const Screen& screen : screens) {
        std::vector<QString> texts;
        double seconds = 0;
        for (size_t i = 0; i < readers.size(); ++i) {
            QElapsedTimer clock;
            clock.start();
            texts.push_back(readText(*readers[i], screen.image));
            if (i + 1 == readers.size())
                seconds = double(clock.nsecsElapsed()) / 1e9;
        }
        QStringList differing;
        for (size_t i = 1; i < texts.size(); ++i) {
            if (texts[i] != texts.front())
                differing.append(QString::number(engineCounts[i]));
        }
        const Reading our = score(screen, texts.front());
        ours[size_t(screen.kind)].add(our, seconds);
        oursAll.add(our, seconds);
        std::printf("%-*s %5lld | %s %6.3f %-8s |", nameWidth, qPrintable(screen.name),
                    static_cast<long long>(testing::comparableWords(screen.truth).size()), qPrintable(figures(our)),
                    seconds, differing.isEmpty() ? "same" : qPrintable(QStringLiteral("differ: ") + differing.join(u',')));
        QString their;
        if (options.commandLine) {
            QElapsedTimer clock;
            clock.start();
            their = commandLine(screen);
            const double theirSeconds = double(clock.nsecsElapsed()) / 1e9;
            const Reading theirReading = score(screen, their);
            theirs[size_t(screen.kind)].add(theirReading, theirSeconds);
            theirsAll.add(theirReading, theirSeconds);
            std::printf(" %s", qPrintable(figures(theirReading)));
        }
        std::printf("\n");
        std::fflush(stdout);
        if (!options.dump.isEmpty()) {
            for (size_t i = 0; i < texts.size(); ++i)
                writeDump(options.dump, QStringLiteral("%1.ours%2.txt").arg(screen.name).arg(engineCounts[i]), texts[i]);
            if (options.commandLine)
                writeDump(options.dump, screen.name + QStringLiteral(".cli.txt"), their);
        }
    }

    std::printf("\n");
    for (size_t kind = 0; kind < ours.size(); ++kind) {
        if (ours[kind].screens > 0)
            printTotals("ours", fontKindNames[kind], ours[kind]);
    }
    printTotals("ours", "all", oursAll);
    if (options.commandLine) {
        for (size_t kind = 0; kind < theirs.size(); ++kind) {
            if (theirs[kind].screens > 0)
                printTotals("command line", fontKindNames[kind], theirs[kind]);
        }
        printTotals("command line", "all", theirsAll);
    }
    std::printf("ours: %d of %d rows whole (%.1f %%), %d of %d screens in order\n", oursAll.whole, oursAll.rows,
                percent(oursAll.whole, oursAll.rows), oursAll.inOrder, oursAll.screens);
    std::printf("(P, R, F1: word precision, recall and F1 of the first engine count; cyr: Cyrillic letters read on "
                "a screen without any; rows: rows read whole (as many words, at most %.0f %% of the characters "
                "differ) of the true rows; ex: of them read letter for letter, blanks collapsed; ord: the whole rows "
                "in their order; cer%%: character error rate, the edits from the true text to the text read (lines "
                "joined with newlines, blanks collapsed, empty lines left out) over the true text's characters; "
                "s: seconds with the last engine count (in the totals: of all the screens, and the command line's "
                "own); engines: counts whose text differs from the first's)\n",
                100 * testing::wholeRowEdits);
    return 0;
}
