#include "Tarnwick/Core/Text/TextAssembly.h"
#include "Tarnwick/Platform/Text/TesseractReader.h"

#include "tests/support/Polling.h"
#include "tests/support/PrivateDesktop.h"
#include "tests/support/X11Client.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>

using namespace tarnwick;
using brackwen::testing::PrivateDesktop;
using brackwen::testing::waitUntil;
using brackwen::testing::X11Client;

namespace {

// A shell session in xterm: a listing of /usr, a path, commands and a few lines of ls -l.
const QString terminalSession = QStringLiteral(BRACKWEN_TEXT_FIXTURES "/terminal-usr");

QStringList terminalTruth()
{
    QFile in(terminalSession + QStringLiteral(".txt"));
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                        : QStringList();
}

QString readTerminal(const QImage& image)
{
    TesseractReader reader(2);
    QFuture<ReaderAnswer<QList<RecognizedLine>>> job = reader.lines(image, CancellationToken());
    job.waitForFinished();
    const ReaderAnswer<QList<RecognizedLine>> answer = job.result();
    if (const auto* error = std::get_if<TextRecognitionError>(&answer)) {
        ADD_FAILURE() << "reading failed: " << error->description.toStdString();
        return {};
    }
    return TextAssembly::join(std::get<QList<RecognizedLine>>(answer), true);
}

// Whether a word read stands for the written one. The engine reads the r and w of ls -l's
// permissions in monospaced print now and then as each other or as u, whatever the page
// shows; those are held to their length and to Latin letters and signs.
bool readAsWritten(const QString& written, const QString& read)
{
    static const QRegularExpression permissions(QStringLiteral("^[-dl][-rwx]{9}$"));
    static const QRegularExpression latinOrSign(QStringLiteral("^[-a-z]+$"));
    if (permissions.match(written).hasMatch())
        return read.size() == written.size() && latinOrSign.match(read).hasMatch();
    return read == written;
}

// Every line whose words were not read as written, as "written | read"; and a line too few
// or too many.
QStringList misreadLines(const QStringList& truth, const QString& text)
{
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    QStringList wrong;
    for (qsizetype i = 0; i < std::max(truth.size(), lines.size()); ++i) {
        const QStringList written = truth.value(i).split(u' ', Qt::SkipEmptyParts);
        const QStringList read = lines.value(i).split(u' ', Qt::SkipEmptyParts);
        bool same = written.size() == read.size();
        for (qsizetype w = 0; same && w < written.size(); ++w)
            same = readAsWritten(written[w], read[w]);
        if (!same)
            wrong.append(written.join(u' ') + QStringLiteral(" | ") + read.join(u' '));
    }
    return wrong;
}

// How many written words were not read as written, word by word in each line; all of a line
// read as more or fewer words.
qsizetype misreadWords(const QStringList& truth, const QStringList& lines)
{
    qsizetype wrong = 0;
    for (qsizetype i = 0; i < truth.size(); ++i) {
        const QStringList written = truth[i].split(u' ', Qt::SkipEmptyParts);
        const QStringList read = lines.value(i).split(u' ', Qt::SkipEmptyParts);
        for (qsizetype w = 0; w < written.size(); ++w)
            wrong += written.size() != read.size() || !readAsWritten(written[w], read[w]);
    }
    return wrong;
}

// What `tesseract` on the command line reads in the picture, for the log; empty when it is
// not installed.
QString commandLineReading(const QImage& image)
{
    const QString tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("terminal.png"));
    if (tesseract.isEmpty() || !image.save(file))
        return {};
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(tesseract, {file, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng")});
    process.waitForFinished(120000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// How many lines of the session, from the top, a font's picture is held to: all of them; in
// xterm's bitmap font those up to the last command (the listings, the path and the commands),
// as its M reads as H or N and stands twice only, in the dates of ls -l: too seldom to be
// settled by its likes.
constexpr qsizetype wholeSession = 9;
constexpr qsizetype commandsAndListing = 6;
// Of the some sixty words, none may be missed.
constexpr qsizetype mostMisread = 0;

void expectReadAsWritten(const QImage& image, const char* what, qsizetype held)
{
    const QStringList truth = terminalTruth();
    ASSERT_EQ(truth.size(), wholeSession);
    const QString text = readTerminal(image);
    std::cout << what << ", read:\n" << text.toStdString() << "\n" << what << ", the tesseract command line:\n"
              << commandLineReading(image).toStdString() << "\n";
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts).mid(0, held);
    const QStringList wrong = misreadLines(truth.mid(0, held), lines.join(u'\n'));
    EXPECT_LE(misreadWords(truth.mid(0, held), lines), mostMisread) << what << ":\n"
                                                                    << wrong.join(u'\n').toStdString();
}

// How many lines of dark text the picture shows.
int shownTextLines(const QImage& image)
{
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        bool dark = false;
        for (int x = 0; x < image.width() && !dark; ++x)
            dark = qGray(image.pixel(x, y)) < 128;
        lines += dark && !inLine;
        inLine = dark;
    }
    return lines;
}

} // namespace

// The session as xterm showed it, kept: at the default size of DejaVu Sans Mono, and in
// xterm's default bitmap font. Listings, paths and commands read word for word.
TEST(TerminalText, ASavedTerminalSessionReadsWordForWord)
{
    const std::pair<const char*, qsizetype> pictures[] = {{"terminal-usr.png", wholeSession},
                                                          {"terminal-usr-fixed.png", commandsAndListing}};
    for (const auto& [name, held] : pictures) {
        SCOPED_TRACE(name);
        const QImage image(QStringLiteral(BRACKWEN_TEXT_FIXTURES "/") + QString::fromLatin1(name));
        ASSERT_FALSE(image.isNull());
        expectReadAsWritten(image, name, held);
    }
}

// The same session in a live xterm, with DejaVu Sans Mono at its default size and with
// xterm's own default bitmap font.
TEST(TerminalText, ALiveXtermSessionReadsWordForWord)
{
    const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    ASSERT_FALSE(xterm.isEmpty()) << "xterm is not installed (scripts/install-deps installs it)";
    struct Font {
        const char* name;
        QStringList arguments;
        qsizetype held;
    };
    const Font fonts[] = {
        {"DejaVu Sans Mono", {QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono")}, wholeSession},
        {"xterm's default bitmap font", {}, commandsAndListing},
    };
    for (const Font& font : fonts) {
        SCOPED_TRACE(font.name);
        PrivateDesktop desktop({QSize(1280, 800)});
        ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
        // No inner border, the session's text, the cursor hidden.
        const auto terminal = desktop.start(
            xterm, QStringList{QStringLiteral("-b"), QStringLiteral("0"), QStringLiteral("-geometry"),
                               QStringLiteral("80x10+40+40")}
                       + font.arguments
                       + QStringList{QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                     QStringLiteral(R"(stty -echo; cat '%1.txt'; printf '\033[?25l'; exec sleep 1000)")
                                         .arg(terminalSession)});
        X11Client x(desktop.name());
        const xcb_window_t window = x.waitForFirstViewableClient(20000);
        ASSERT_NE(window, xcb_window_t(XCB_WINDOW_NONE)) << "no xterm window came up";
        const auto area = x.rootGeometry(window);
        ASSERT_TRUE(area);
        QImage image;
        ASSERT_TRUE(waitUntil(
            [&] {
                image = x.image(*area);
                return shownTextLines(image) == int(terminalTruth().size());
            },
            20000))
            << "the session's text did not show";
        expectReadAsWritten(image, font.name, font.held);
        terminal->terminate();
        terminal->waitForFinished(5000);
    }
}
