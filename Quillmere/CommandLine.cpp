/*
 * Sorts the program's arguments into a request and a list of URLs to open, and supplies the
 * version and help texts. Parsing runs left to right and returns at the first help, version,
 * text-reading or unknown option, so what follows it is not examined. Trial switches are passed
 * over there and found by isTrial in the stored arguments.
 */
#include "Quillmere/CommandLine.h"

#include "KestrinKit/AppInfo.h"
#include "KestrinKit/KestrinDiagnostics/ReportsTestCommands.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace quillmere {

namespace {

bool isTrialSwitch(const QString& argument)
{
    return argument == QLatin1String(kestrin::ReportsTestCommands::sendSwitch)
        || argument == QLatin1String(kestrin::ReportsTestCommands::crashSwitch);
}

// "https://…", "mailto:…"; a file that happens to look like one is still a file.
bool isLink(const QString& argument, const QDir& directory)
{
    // At least two characters must precede the colon: "a:b" is taken as a file, while "ab:c" is a
    // link unless a file of that name exists in the directory.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(argument).hasMatch() && !QFileInfo::exists(directory.absoluteFilePath(argument));
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments, const QString& workingDirectory)
{
    CommandLine line;
    line.arguments = arguments;
    const QDir directory(workingDirectory);
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        // A lone "-" fails the size test and is taken as a file name, as is "-x" once "--" has
        // been read.
        if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            if (argument == u"--") {
                optionsEnded = true;
            } else if (argument == u"--help" || argument == u"-h") {
                line.request = Request::help;
                return line;
            } else if (argument == u"--version" || argument == u"-v") {
                line.request = Request::version;
                return line;
            } else if (argument == u"--read-text") {
                line.request = Request::readText;
                return line;
            } else if (!isTrialSwitch(argument)) {
                line.request = Request::invalid;
                line.error = QStringLiteral("Unknown option: ") + argument;
                return line;
            }
            // Reached by "--" and the trial switches, so neither ends up among the documents.
            continue;
        }
        if (isLink(argument, directory)) {
            line.documents.append(QUrl(argument));
        } else {
            // Relative names are resolved against the given directory, not the process's own:
            // "../a.png" in "/home/u" becomes "/home/a.png". The file need not exist.
            line.documents.append(QUrl::fromLocalFile(QDir::cleanPath(directory.absoluteFilePath(argument))));
        }
    }
    return line;
}

bool CommandLine::isTrial() const
{
    return std::any_of(arguments.begin(), arguments.end(), isTrialSwitch);
}

QString CommandLine::versionText()
{
    const kestrin::AppInfo& info = kestrin::AppInfo::main();
    return info.bundleName + QLatin1Char(' ') + info.shortVersion + QStringLiteral(" (") + info.buildNumber
        + QLatin1Char(')');
}

// --crash works but is left out: it only tries the crash reports and ends the program; so is
// --read-text, which only the application itself starts.
QString CommandLine::helpText()
{
    return QStringLiteral(
        "Usage: brackwen [options] [file...]\n"
        "\n"
        "Screenshots and screen recordings from the tray and global hot keys.\n"
        "Started again while it runs, Brackwen hands the files to the running instance.\n"
        "\n"
        "Options:\n"
        "  -h, --help            Show this help and exit.\n"
        "  -v, --version         Show the version and exit.\n"
        "  --send-test-report    Send a trial error report and exit.\n");
}

} // namespace quillmere
