#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace quillmere {

// What brackwen was started with: a question (--help, --version), a trial of the error
// reports (--send-test-report, --crash), files or links to open, or the application's own
// text reader process (--read-text).
struct CommandLine {
    enum class Request { launch, help, version, invalid, readText };

    Request request = Request::launch;
    // Every argument after the program's name, as given.
    QStringList arguments;
    // Files become absolute file URLs; "scheme:..." stays a link.
    QList<QUrl> documents;
    // Why the arguments are invalid.
    QString error;

    static CommandLine parse(const QStringList& arguments, const QString& workingDirectory);

    // A trial of the error reports: such a launch ends early and takes no part in the
    // one-instance rule.
    bool isTrial() const;

    static QString helpText();
    // "Brackwen 0.1.0 (1)".
    static QString versionText();
};

} // namespace quillmere
