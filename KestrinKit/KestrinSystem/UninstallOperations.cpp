/*
 * Binds the callback table of an uninstall to the real desktop: Trash, file manager, login item,
 * log, error reporter and settings. live() fills the table, and nothing happens until a callback
 * is called. The file callbacks keep the defaults of UninstallFileOperations.
 */
#include "KestrinKit/KestrinSystem/UninstallOperations.h"

#include "KestrinKit/KestrinDiagnostics/ErrorReporter.h"
#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinSystem/LaunchAtLogin.h"
#include "KestrinKit/KestrinSystem/UninstallConfiguration.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <filesystem>

namespace kestrin {

namespace {

std::error_code moveToTrash(const QString& path)
{
    // Cleared first, so that a value left by some earlier call is not reported as the reason for
    // this failure.
    errno = 0;
    if (QFile::moveToTrash(path))
        return {};
    // Qt answers only true or false; the system's code is what its last call left behind.
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

void revealInFileManager(const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Blocks the caller for at most 3 s. A missing service or a timeout also arrives as an error
    // message and leads to opening the folder instead.
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (answer.type() != QDBusMessage::ErrorMessage)
        return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).path())))
        Log::warn(QStringLiteral("Удаление: не смог показать файл приложения в файловом менеджере"));
}

std::error_code removeFile(const QString& file)
{
    std::error_code error;
    // remove() reports no error for a file that is not there, which is what removeDefaults
    // promises.
    std::filesystem::remove(std::filesystem::path(QFile::encodeName(file).toStdString()), error);
    return error;
}

} // namespace

UninstallOperations UninstallOperations::live(const UninstallConfiguration& configuration)
{
    // The callbacks capture these pointers and not the configuration, so the table may outlive the
    // configuration but not the objects pointed to.
    ErrorReporter* reporter = configuration.reporter;
    UserDefaults* defaults = configuration.defaults;
    UninstallOperations operations;
    operations.trash = &moveToTrash;
    operations.reveal = &revealInFileManager;
    operations.disableLoginItem = [] { LaunchAtLogin::setEnabled(false); };
    operations.stopLog = [] { Log::stopWriting(); };
    operations.shutDownReports = [reporter] {
        if (reporter)
            reporter->shutDownForUninstall();
    };
    operations.removeDefaults = [defaults](const QString& file) {
        // The settings object would write its file again at its next change or at quit.
        if (defaults && defaults->filePath() == file)
            return defaults->removeForGood();
        return removeFile(file);
    };
    return operations;
}

} // namespace kestrin
