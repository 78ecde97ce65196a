/*
 * Checks how an argument list becomes a request, a trial flag and a list of document URLs, then
 * what the version and help texts contain. The parser gets its working folder as a parameter, so
 * the table test resolves relative names in a temporary folder, not in the one the tests run from.
 */
#include "Quillmere/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

struct Case {
    QStringList arguments;
    CommandLine::Request request;
    QStringList documents;
    // Rows that leave this out expect an ordinary run; the two trial rows still expect a launch.
    bool trial = false;
};

} // namespace

TEST(CommandLine, ParsesQuestionsTrialsFilesAndLinks)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString cwd = folder.path();
    // A file whose name looks like a link is still a file.
    QFile lookalike(QDir(cwd).filePath(QStringLiteral("shot:1.png")));
    // Opening for writing creates the file, which must exist before the row "shot:1.png" is
    // parsed. The other names are never created, so their rows expect URLs for missing files.
    ASSERT_TRUE(lookalike.open(QIODevice::WriteOnly));
    const auto file = [&](const QString& name) { return QUrl::fromLocalFile(QDir(cwd).filePath(name)).toString(); };
    using R = CommandLine::Request;
    // "sub/../b.shot" must come out as b.shot in the folder although sub doesn't exist, and after
    // "--" a leading dash belongs to a file name.
    const Case cases[] = {
        {{}, R::launch, {}},
        {{QStringLiteral("--help")}, R::help, {}},
        {{QStringLiteral("a.png"), QStringLiteral("-h")}, R::help, {}},
        {{QStringLiteral("--version")}, R::version, {}},
        {{QStringLiteral("-v")}, R::version, {}},
        {{QStringLiteral("--verbose")}, R::invalid, {}},
        {{QStringLiteral("--read-text")}, R::readText, {}},
        {{QStringLiteral("--crash")}, R::launch, {}, true},
        {{QStringLiteral("--send-test-report")}, R::launch, {}, true},
        {{QStringLiteral("a.png"), QStringLiteral("sub/../b.shot")}, R::launch, {file("a.png"), file("b.shot")}},
        {{QStringLiteral("/abs/c.png")}, R::launch, {QStringLiteral("file:///abs/c.png")}},
        {{QStringLiteral("https://example.org/x")}, R::launch, {QStringLiteral("https://example.org/x")}},
        {{QStringLiteral("shot:1.png")}, R::launch, {file("shot:1.png")}},
        {{QStringLiteral("--"), QStringLiteral("-dash.png")}, R::launch, {file("-dash.png")}},
        {{QStringLiteral("-")}, R::launch, {file("-")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CommandLine line = CommandLine::parse(c.arguments, cwd);
        EXPECT_EQ(line.request, c.request);
        EXPECT_EQ(line.arguments, c.arguments);
        EXPECT_EQ(line.isTrial(), c.trial);
        // Documents are compared for launches only, so the row "a.png -h" doesn't settle whether
        // a.png is kept.
        if (c.request != R::launch)
            continue;
        QStringList documents;
        for (const QUrl& url : line.documents)
            documents.append(url.toString());
        EXPECT_EQ(documents, c.documents);
    }
    EXPECT_EQ(CommandLine::parse({QStringLiteral("--verbose")}, cwd).error, QStringLiteral("Unknown option: --verbose"));
}

TEST(CommandLine, TheVersionNamesTheApplication)
{
    // Pins the major version to 0: a text starting "Brackwen 1." fails here.
    EXPECT_TRUE(CommandLine::versionText().startsWith(QStringLiteral("Brackwen 0.")));
    EXPECT_TRUE(CommandLine::versionText().endsWith(QLatin1Char(')')));
    EXPECT_TRUE(CommandLine::helpText().contains(QStringLiteral("--version")));
}

TEST(CommandLine, TheHelpLeavesOutTheCrashSwitchThatStillWorks)
{
    EXPECT_FALSE(CommandLine::helpText().contains(QStringLiteral("--crash")));
    EXPECT_TRUE(CommandLine::parse({QStringLiteral("--crash")}, QDir::currentPath()).isTrial());
}
