#include "fuzz/support/FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace brackwen::fuzz {

namespace {

struct Process {
    QTemporaryDir root;
    std::unique_ptr<QCoreApplication> application;
};

Process* process = nullptr;

// Like the tests' fresh home: nothing the developer's desktop holds is read or changed.
void pointHomeAt(const QString& root)
{
    const char* folders[][2] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_STATE_HOME", "home/.local/state"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto& [variable, relative] : folders) {
        const QString folder = root + u'/' + QLatin1StringView(relative);
        QDir().mkpath(folder);
        qputenv(variable, QFile::encodeName(folder));
    }
}

} // namespace

void fail(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "fuzz check failed: %s\n  at %s:%d\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}

QByteArray FuzzInput::bytes(size_t count)
{
    const size_t available = m_size - std::min(m_offset, m_size);
    const size_t taken = std::min(count, available);
    QByteArray result(reinterpret_cast<const char*>(m_data + std::min(m_offset, m_size)), qsizetype(taken));
    m_offset += taken;
    return result;
}

QString FuzzInput::text()
{
    const uint16_t header = integer<uint16_t>();
    const size_t length = header & 0x7fff;
    if (header & 0x8000) {
        const QByteArray units = bytes(2 * length);
        return QString(reinterpret_cast<const QChar*>(units.constData()), units.size() / 2);
    }
    return QString::fromUtf8(bytes(length));
}

QString freshScratchFolder()
{
    QDir folder(process->root.filePath(QStringLiteral("input")));
    folder.removeRecursively();
    QDir().mkpath(folder.path());
    return folder.path();
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isValidUtf16(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

} // namespace brackwen::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace brackwen::fuzz;
    if (process)
        return 0;
    process = new Process;
    // After the log's own exit hook (registered later, so run earlier): the temporary tree goes
    // with a normal exit and stays behind an abort, beside the finding.
    std::atexit([] {
        delete process;
        process = nullptr;
    });
    if (!process->root.isValid())
        fail("a temporary folder can be made", __FILE__, __LINE__);
    pointHomeAt(process->root.filePath(QStringLiteral("home-root")));
    // Its own arguments: Qt may take options out of argv, which libFuzzer still reads.
    static int argc = 1;
    static char name[] = "brackwen-fuzz";
    static char* argv[] = {name, nullptr};
    process->application = std::make_unique<QCoreApplication>(argc, argv);
    // Qt's readers warn about every corrupt input, and the edit model about every value it
    // clamps; fuzz inputs are corrupt by design, and millions of such lines would only slow
    // the search.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.*=false\ntarnwick.editormodel.warning=false"));
    return 0;
}
