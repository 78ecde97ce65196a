// The plain main() of the replay build: feeds every file named on the command line (folders
// are searched) to the target once, in name order, and says which file it is on, so that a
// failed check or a hang names its input.

#include "fuzz/support/FuzzSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

// One input that takes longer than this is a finding (libFuzzer's -timeout does the same).
constexpr unsigned kSecondsPerInput = 240;

char currentInput[4096];

void onTimeout(int)
{
    const char message[] = "fuzz replay: input took too long: ";
    [[maybe_unused]] auto written = write(STDERR_FILENO, message, sizeof message - 1);
    written = write(STDERR_FILENO, currentInput, strlen(currentInput));
    written = write(STDERR_FILENO, "\n", 1);
    std::abort();
}

QStringList inputsOf(const QString& argument)
{
    if (!QFileInfo(argument).isDir())
        return {argument};
    QStringList files;
    QDirIterator it(argument, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    QStringList inputs;
    for (int i = 1; i < argc; ++i)
        inputs += inputsOf(QFile::decodeName(argv[i]));
    if (inputs.isEmpty()) {
        std::fprintf(stderr, "fuzz replay: no inputs (give files or folders)\n");
        return 2;
    }
    std::signal(SIGALRM, onTimeout);
    for (const QString& path : inputs) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "fuzz replay: cannot read %s\n", qPrintable(path));
            return 2;
        }
        const QByteArray bytes = file.readAll();
        std::snprintf(currentInput, sizeof currentInput, "%s", QFile::encodeName(path).constData());
        std::fprintf(stderr, "fuzz replay: %s (%lld bytes)\n", currentInput, qlonglong(bytes.size()));
        alarm(kSecondsPerInput);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        alarm(0);
    }
    std::fprintf(stderr, "fuzz replay: %lld inputs, no finding\n", qlonglong(inputs.size()));
    return 0;
}
