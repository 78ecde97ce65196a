/*
 * Turns the text of a crash record back into a fatal ReportEvent with one exception. parse()
 * checks the first line, then reads one key per line: signal or exception gives the type, address
 * or message the text, time the timestamp. The backtrace key ends that loop, since the lines after
 * it are frames, which go through parseFrame() and from there to demangled(). Keys and first line
 * must stay in step with what CrashHandler.cpp writes.
 */
#include "KestrinKit/KestrinDiagnostics/CrashFile.h"

#include <QByteArrayView>

#include <algorithm>

#include <csignal>
#include <cstdlib>
#include <cxxabi.h>

namespace kestrin {

namespace {

// Compared with the whole first line, so "kestrin-crash 12" is refused. CrashHandler.cpp spells
// out the same text in both its handlers.
const QByteArray kMagic = QByteArrayLiteral("kestrin-crash 1");

QString demangled(const QByteArray& symbol)
{
    // The demangler also reads bare type codes, so a plain C function named f would come back as
    // float without this check.
    if (!symbol.startsWith("_Z"))
        return QString::fromUtf8(symbol);
    int status = 0;
    char* text = abi::__cxa_demangle(symbol.constData(), nullptr, nullptr, &status);
    const QString result = status == 0 && text ? QString::fromUtf8(text) : QString::fromUtf8(symbol);
    // The demangler allocates its result with malloc, so it is released here; on failure text is
    // null, which free accepts.
    std::free(text);
    return result;
}

QString signalDescription(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return QStringLiteral("Segmentation fault");
    case SIGBUS:
        return QStringLiteral("Bus error");
    case SIGFPE:
        return QStringLiteral("Arithmetic exception");
    case SIGILL:
        return QStringLiteral("Illegal instruction");
    case SIGABRT:
        return QStringLiteral("Aborted");
    default:
        return QStringLiteral("Signal %1").arg(signal);
    }
}

} // namespace

QString CrashFile::signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return QStringLiteral("SIGSEGV");
    case SIGBUS:
        return QStringLiteral("SIGBUS");
    case SIGFPE:
        return QStringLiteral("SIGFPE");
    case SIGILL:
        return QStringLiteral("SIGILL");
    case SIGABRT:
        return QStringLiteral("SIGABRT");
    default:
        return QStringLiteral("SIG%1").arg(signal);
    }
}

StackFrame CrashFile::parseFrame(const QByteArray& line)
{
    StackFrame frame;
    QByteArray rest = line.trimmed();
    const qsizetype open = rest.lastIndexOf("[0x");
    if (open >= 0 && rest.endsWith(']')) {
        // For app(_Z3foov+0x1c)[0x55d0] open is 17 and the size 25, so 4 digits are taken from
        // position 20, giving 0x55d0. The bracket part is then cut off, which leaves the closing
        // parenthesis last for the check below.
        frame.instructionAddress = rest.mid(open + 3, rest.size() - open - 4).toULongLong(nullptr, 16);
        rest = rest.left(open).trimmed();
    }
    const qsizetype paren = rest.indexOf('(');
    if (paren < 0 || !rest.endsWith(')')) {
        frame.package = QString::fromUtf8(rest);
        return frame;
    }
    frame.package = QString::fromUtf8(rest.left(paren));
    QByteArray symbol = rest.mid(paren + 1, rest.size() - paren - 2);
    // Cuts the offset: _Z3foov+0x1c becomes _Z3foov, shown as foo(). For (+0x1c) nothing is left
    // and function is empty.
    const qsizetype plus = symbol.lastIndexOf('+');
    if (plus >= 0)
        symbol.truncate(plus);
    frame.function = demangled(symbol);
    return frame;
}

std::optional<ReportEvent> CrashFile::parse(const QByteArray& contents)
{
    const QByteArrayView text(contents);
    qsizetype at = 0;
    // The next line, without its line feed; none after the last one.
    const auto nextLine = [&]() -> std::optional<QByteArrayView> {
        if (at > text.size())
            return std::nullopt;
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(at, end - at);
        // After the last line this is one past the end, which the check at the top takes as
        // finished. Contents that end in a line feed thus give one more, empty line.
        at = end + 1;
        return line;
    };
    if (nextLine() != QByteArrayView(kMagic))
        return std::nullopt;
    ReportEvent event = ReportEvent::make(ReportLevel::fatal);
    ReportException exception;
    exception.handled = false;
    Stacktrace trace;
    while (const std::optional<QByteArrayView> line = nextLine()) {
        const qsizetype blank = line->indexOf(' ');
        const QByteArrayView key = blank < 0 ? *line : line->first(blank);
        const QByteArray value = blank < 0 ? QByteArray() : line->sliced(blank + 1).toByteArray();
        if (key == "signal") {
            const int signal = value.toInt();
            exception.type = signalName(signal);
            exception.value = signalDescription(signal);
            exception.mechanismType = QStringLiteral("signal");
        } else if (key == "address" && exception.mechanismType == u"signal") {
            exception.value += QStringLiteral(" at address ") + QString::fromLatin1(value);
        } else if (key == "exception") {
            exception.type = QString::fromUtf8(value);
            exception.mechanismType = QStringLiteral("terminate");
        } else if (key == "message") {
            exception.value = QString::fromUtf8(value);
        } else if (key == "time") {
            // A time no date can hold leaves the event's own.
            const QDateTime time = QDateTime::fromSecsSinceEpoch(value.toLongLong(), Qt::UTC);
            if (time.isValid())
                event.timestamp = time;
        } else if (key == "backtrace") {
            // The rest of the record: the crashing frame first.
            while (trace.frames.size() < std::size_t(maxFrames)) {
                const std::optional<QByteArrayView> frame = nextLine();
                if (!frame)
                    break;
                if (!frame->trimmed().isEmpty())
                    trace.frames.push_back(parseFrame(frame->toByteArray()));
            }
            break;
        }
    }
    // No signal or exception line was found, or its name was empty: without a type nothing is
    // reported.
    if (exception.type.isEmpty())
        return std::nullopt;
    if (!trace.frames.empty()) {
        // The file has the crashing frame first; the event's stack trace takes it last.
        std::reverse(trace.frames.begin(), trace.frames.end());
        exception.stacktrace = std::move(trace);
    }
    event.exceptions.push_back(std::move(exception));
    return event;
}

} // namespace kestrin
