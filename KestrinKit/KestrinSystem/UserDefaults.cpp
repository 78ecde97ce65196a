/*
 * Keeps a JSON object in memory as the working copy of the settings and writes it back to one file
 * after a short delay. Construction loads the file; from then on each change marks the values
 * pending and starts a single-shot timer, whose timeout, like flush(), ends in write(). Two flags
 * steer this: m_pending says the file lags behind memory, and m_mayWrite, once false, blocks
 * writing for the rest of the object's life. A file that can't be used is renamed out of the way
 * first, so the next write starts a new one.
 */
#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinSystem/FileMoves.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace kestrin {

namespace {

// The first attempt has no number: for a stamp S, attempt 1 gives "defaults-unreadable-S.json" and
// attempt 2 "defaults-unreadable-S-2.json".
QString setAsideName(const QString& stamp, int attempt)
{
    const QString suffix = attempt > 1 ? QLatin1Char('-') + QString::number(attempt) : QString();
    return QStringLiteral("defaults-unreadable-") + stamp + suffix + QStringLiteral(".json");
}

} // namespace

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/quillmere/defaults.json");
}

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : UserDefaults(filePath, &kestrin::renameNoReplace, parent)
{
}

UserDefaults::UserDefaults(const QString& filePath, RenameNoReplace renameNoReplace, QObject* parent)
    : QObject(parent), m_filePath(filePath), m_renameNoReplace(std::move(renameNoReplace))
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(writeDelay);
    connect(&m_writeTimer, &QTimer::timeout, this, [this] { write(); });
    // Without an application object, the destructor's flush() is the last chance to write.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { flush(); });
    load();
}

UserDefaults::~UserDefaults()
{
    flush();
}

void UserDefaults::setValue(QStringView key, const QJsonValue& value)
{
    // Goes through remove(), so that listeners hear of it only if the key was there.
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    // Compared before the insert overwrites the old value. A missing key reads as undefined, which
    // differs from null, so storing null under a new key counts as a change.
    const bool changed = m_values.value(key) != value;
    m_values.insert(key, value);
    scheduleWrite();
    if (changed)
        emit valueChanged(key.toString());
}

void UserDefaults::remove(QStringView key)
{
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    scheduleWrite();
    emit valueChanged(key.toString());
}

bool UserDefaults::flush()
{
    return m_pending ? write() : true;
}

std::error_code UserDefaults::removeForGood()
{
    // Clearing m_pending turns the later flush() calls into no-ops; m_mayWrite also stops a
    // setValue() that comes after this from creating the file again. No valueChanged is emitted
    // for the dropped values.
    m_writeTimer.stop();
    m_pending = false;
    m_mayWrite = false;
    m_values = {};
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(QFile::encodeName(m_filePath).toStdString()), error);
    return error;
}

void UserDefaults::load()
{
    const QFileInfo info(m_filePath);
    if (!info.exists())
        return;
    // Opening a pipe would hold up the launch until something writes into it.
    if (!info.isFile()) {
        setAsideUnreadable(QStringLiteral("not a regular file"));
        return;
    }
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        setAsideUnreadable(file.errorString());
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        setAsideUnreadable(error.errorString());
    else if (!document.isObject())
        setAsideUnreadable(QStringLiteral("not a JSON object"));
    else
        m_values = document.object();
}

void UserDefaults::setAsideUnreadable(const QString& reason)
{
    const QDir folder = QFileInfo(m_filePath).absoluteDir();
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss"));
    std::error_code failure;
    // Another file set aside in the same second keeps its name; this one takes the next number.
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const QString target = folder.filePath(setAsideName(stamp, attempt));
        failure = m_renameNoReplace(m_filePath, target);
        if (!failure) {
            Log::warn(QStringLiteral("Настройки: файл не читается (%1), перенесён в %2; действуют значения по умолчанию")
                          .arg(reason, target));
            return;
        }
        if (failure != std::errc::file_exists)
            break;
    }
    // Writing now would replace the only copy of the user's settings.
    m_mayWrite = false;
    Log::error(QStringLiteral("Настройки: файл не читается (%1) и не переносится: %2; настройки остаются в памяти")
                   .arg(reason, Log::describe(failure)),
               ReportPolicy::always);
}

void UserDefaults::scheduleWrite()
{
    m_pending = true;
    // Not restarted by later changes: a long burst is still written every writeDelay.
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

// On failure m_pending stays true but the timer is not started again: the retry comes with the
// next change or flush().
bool UserDefaults::write()
{
    // When called from flush(), this drops the timeout still due, which would write the same
    // values twice.
    m_writeTimer.stop();
    if (!m_mayWrite)
        return false;
    QString failure;
    const QString folder = QFileInfo(m_filePath).absolutePath();
    QSaveFile file(m_filePath);
    const QFileInfo existing(m_filePath);
    if (!QDir().mkpath(folder)) {
        failure = QStringLiteral("cannot create the folder ") + folder;
    } else if (existing.exists() && !existing.permissions().testFlag(QFileDevice::WriteOwner)) {
        // Made read-only on purpose: kept as it is, also when root runs the application.
        failure = QStringLiteral("the file is read-only");
    } else {
        const QByteArray bytes = QJsonDocument(m_values).toJson(QJsonDocument::Indented);
        // QSaveFile fills a temporary file and commit() renames it over the target, so a failure
        // at any of these steps leaves the previous settings intact.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            failure = file.errorString();
    }
    if (!failure.isEmpty()) {
        // Said once per kind of failure, not at every change of a slider.
        if (failure != m_lastWriteError) {
            Log::error(QStringLiteral("Настройки не записаны в %1 (%2); они остаются в памяти").arg(m_filePath, failure),
                       ReportPolicy::oncePerLaunch);
            // Stored before the signal, so that a slot calling writeError() already gets the new
            // text.
            m_lastWriteError = failure;
            emit writeErrorChanged(failure);
        }
        return false;
    }
    m_pending = false;
    if (!m_lastWriteError.isEmpty()) {
        Log::info(QStringLiteral("Настройки снова записываются в %1").arg(m_filePath));
        m_lastWriteError.clear();
        emit writeErrorChanged(QString());
    }
    return true;
}

} // namespace kestrin
