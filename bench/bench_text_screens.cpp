// Text recognition of real screens against the tesseract command line: for every PNG of a
// folder with its true text beside it (name.png, name.txt), the word precision and recall,
// the Cyrillic letters read where the true text has none, and the true text's rows read whole
// and in order (RowScores), for our reader with each engine count asked for (and whether they
// all read the same text), and for the command line with the languages of the true text (eng,
// rus or both).
//
//   bench_text_screens [folder] [--engines 1,2,8] [--dump folder]
//
// The folder defaults to the fixtures of the reader's tests; --dump writes every text read.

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

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace tarnwick;
using tarnwick::testing::WordScores;

namespace {

struct Screen {
    QString name;
    QString file;
    QImage image;
    QString truth;
};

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

QString figures(const WordScores& scores, int cyrillic, const testing::RowScores& rows)
{
    return QString::asprintf("%5.3f %5.3f %5.3f %4d %3d/%-3d %3d %3s", scores.precision, scores.recall, scores.f1,
                             cyrillic, rows.whole, rows.rows, rows.exact, rows.inOrder ? "yes" : "no");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString folder = QStringLiteral("Tarnwick/Platform/tests/Text/fixtures");
    QString dump;
    std::vector<int> engineCounts{1, 2, 8};
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--engines") && i + 1 < arguments.size()) {
            engineCounts.clear();
            for (const QString& count : arguments[++i].split(u','))
                engineCounts.push_back(std::max(1, count.toInt()));
        } else if (arguments[i] == QLatin1String("--dump") && i + 1 < arguments.size()) {
            dump = arguments[++i];
            QDir().mkpath(dump);
        } else {
            folder = arguments[i];
        }
    }

    std::vector<Screen> screens;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        QFile truth(dir.filePath(name.chopped(4) + QStringLiteral(".txt")));
        if (!truth.open(QIODevice::ReadOnly))
            continue;
        screens.push_back({name.chopped(4), dir.filePath(name), QImage(dir.filePath(name)), QString::fromUtf8(truth.readAll())});
    }
    if (screens.empty()) {
        std::fprintf(stderr, "no screens (name.png with name.txt) in %s\n", qPrintable(folder));
        return 1;
    }

    std::vector<std::unique_ptr<TesseractReader>> readers;
    for (int count : engineCounts) {
        readers.push_back(std::make_unique<TesseractReader>(count));
        readText(*readers.back(), screens.front().image);  // loads the engines
    }
    std::printf("%-26s %5s | %-42s %6s %-8s | %-42s\n", "", "", "ours", "", "", "command line");
    std::printf("%-26s %5s | %5s %5s %5s %4s %7s %3s %3s %6s %-8s | %5s %5s %5s %4s %7s %3s %3s\n", "screen", "words",
                "P", "R", "F1", "cyr", "rows", "ex", "ord", "s", "engines", "P", "R", "F1", "cyr", "rows", "ex", "ord");
    int rows = 0;
    int whole = 0;
    int ordered = 0;
    for (const Screen& screen : screens) {
        const QStringList expected = testing::comparableWords(screen.truth);
        const bool latinOnly = cyrillicLetters(screen.truth) == 0;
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
        const QString theirs = commandLine(screen);
        const QString& ours = texts.front();
        const testing::RowScores ourRows = testing::rowScores(screen.truth, ours);
        rows += ourRows.rows;
        whole += ourRows.whole;
        ordered += ourRows.inOrder;
        std::printf("%-26s %5lld | %s %6.3f %-8s | %s\n", qPrintable(screen.name), static_cast<long long>(expected.size()),
                    qPrintable(figures(testing::wordScores(expected, ours), latinOnly ? cyrillicLetters(ours) : 0, ourRows)),
                    seconds, differing.isEmpty() ? "same" : qPrintable(QStringLiteral("differ: ") + differing.join(u',')),
                    qPrintable(figures(testing::wordScores(expected, theirs), latinOnly ? cyrillicLetters(theirs) : 0,
                                       testing::rowScores(screen.truth, theirs))));
        std::fflush(stdout);
        if (!dump.isEmpty()) {
            for (size_t i = 0; i < texts.size(); ++i) {
                QFile out(QDir(dump).filePath(QStringLiteral("%1.ours%2.txt").arg(screen.name).arg(engineCounts[i])));
                if (out.open(QIODevice::WriteOnly))
                    out.write(texts[i].toUtf8());
            }
            QFile out(QDir(dump).filePath(screen.name + QStringLiteral(".cli.txt")));
            if (out.open(QIODevice::WriteOnly))
                out.write(theirs.toUtf8());
        }
    }
    std::printf("ours: %d of %d rows whole (%.1f %%), %d of %zu screens in order\n", whole, rows,
                rows > 0 ? 100.0 * whole / rows : 0.0, ordered, screens.size());
    std::printf("(P, R, F1: word precision, recall and F1 of the first engine count; cyr: Cyrillic letters read on "
                "a screen without any; rows: rows read whole (as many words, at most %.0f %% of the characters "
                "differ) of the true rows; ex: of them read letter for letter; ord: the whole rows in their order; "
                "s: seconds with the last engine count; engines: counts whose text differs from the first's)\n",
                100 * testing::wholeRowEdits);
    return 0;
}
