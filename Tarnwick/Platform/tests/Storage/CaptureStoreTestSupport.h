#pragma once

#include "Tarnwick/Platform/Storage/FileLayer.h"
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <sys/stat.h>

namespace tarnwick {

inline void PrintTo(const CaptureError& error, std::ostream* out)
{
    *out << error.caseName().toStdString();
    if (const auto* failed = error.as<CaptureError::WriteFailed>())
        *out << "(" << failed->description.toStdString() << ")";
}

} // namespace tarnwick

namespace tarnwick::testing {

inline std::string text(const QString& value)
{
    return value.toStdString();
}

inline std::string text(const QStringList& values)
{
    return values.join(QStringLiteral(", ")).toStdString();
}

inline QDateTime utc(const char* iso)
{
    return *captureDateFromText(QString::fromLatin1(iso));
}

inline CaptureRecord makeRecord(const char* date = "2025-03-14T09:26:53.589Z",
                                std::optional<QString> fileName = std::nullopt)
{
    CaptureRecord record;
    record.id = QUuid::createUuid();
    record.date = utc(date);
    record.mode = QStringLiteral("area");
    record.pixelWidth = 1280;
    record.pixelHeight = 800;
    record.scale = 2;
    record.fileName = std::move(fileName);
    if (record.fileName)
        record.mode = QString(CaptureRecord::recordingMode);
    return record;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

inline bool exists(const QString& path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// Every entry below the folder, relative to it, sorted; hidden ones included.
inline QStringList treeOf(const QString& folder)
{
    QStringList entries;
    const QDir dir(folder);
    const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& info : dir.entryInfoList(filter, QDir::Name)) {
        entries.append(info.fileName());
        if (info.isDir() && !info.isSymLink()) {
            for (const QString& inner : treeOf(info.filePath()))
                entries.append(info.fileName() + u'/' + inner);
        }
    }
    return entries;
}

// Every entry below the folder with what it holds: a file's bytes, or a mark for a folder
// or a link. Two equal snapshots mean nothing was added, removed or changed.
inline std::map<std::string, std::string> contentsOf(const QString& folder)
{
    std::map<std::string, std::string> contents;
    for (const QString& entry : treeOf(folder)) {
        const QFileInfo info(folder + u'/' + entry);
        std::string& held = contents[entry.toStdString()];
        if (info.isSymLink())
            held = "<link>";
        else if (info.isDir())
            held = "<folder>";
        else
            held = readFile(info.filePath()).value_or("<unreadable>").toStdString();
    }
    return contents;
}

inline QString path(const QUrl& url)
{
    return url.toLocalFile();
}

inline std::optional<CaptureError> errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CaptureError& error) {
        return error;
    }
    return std::nullopt;
}

// The real file system, except that chosen calls fail: `failure` is asked first with the
// call's name and path and answers the error to fail with, or nothing to let the call through.
class ScriptedLayer : public FileLayer {
public:
    using Failure = std::function<std::error_code(const QString& call, const QString& path)>;
    Failure failure = [](const QString&, const QString&) { return std::error_code(); };
    // Replaces what kind() answers where it gives a value.
    std::function<std::optional<Kind>(const QString& path)> kindOverride
        = [](const QString&) { return std::optional<Kind>(); };

    Kind kind(const QString& path) const override { return kindOverride(path).value_or(FileLayer::kind(path)); }
    std::error_code makePath(const QString& folder) const override
    {
        return fail(u"makePath", folder, [&] { return FileLayer::makePath(folder); });
    }
    std::error_code writeAtomically(const QString& path, const QByteArray& bytes) const override
    {
        return fail(u"writeAtomically", path, [&] { return FileLayer::writeAtomically(path, bytes); });
    }
    std::error_code writeNew(const QString& path, const QByteArray& bytes) const override
    {
        return fail(u"writeNew", path, [&] { return FileLayer::writeNew(path, bytes); });
    }
    std::error_code copyNew(const QString& source, const QString& target) const override
    {
        return fail(u"copyNew", target, [&] { return FileLayer::copyNew(source, target); });
    }
    std::error_code rename(const QString& from, const QString& to) const override
    {
        return fail(u"rename", to, [&] { return FileLayer::rename(from, to); });
    }
    std::error_code renameNoReplace(const QString& from, const QString& to) const override
    {
        ++renameNoReplaceCalls;
        return fail(u"renameNoReplace", to, [&] { return FileLayer::renameNoReplace(from, to); });
    }
    std::error_code exchange(const QString& first, const QString& second) const override
    {
        return fail(u"exchange", second, [&] { return FileLayer::exchange(first, second); });
    }
    std::error_code moveToTrash(const QString& path) const override
    {
        return fail(u"moveToTrash", path, [&] { return FileLayer::moveToTrash(path); });
    }

    mutable int renameNoReplaceCalls = 0;

private:
    std::error_code fail(QStringView call, const QString& path, const std::function<std::error_code()>& real) const
    {
        if (const auto error = failure(call.toString(), path))
            return error;
        return real();
    }
};

// A layer on which the n-th call that makes, writes or moves anything fails (counted from
// 1). `first` is asked before the count and may answer a failure of its own, uncounted:
// a condition of the file system rather than a fault.
inline std::shared_ptr<ScriptedLayer> layerFailingCall(int n, ScriptedLayer::Failure first = nullptr)
{
    auto layer = std::make_shared<ScriptedLayer>();
    layer->failure = [n, first, calls = 0](const QString& call, const QString& path) mutable {
        if (first) {
            if (const auto error = first(call, path))
                return error;
        }
        return ++calls == n ? std::error_code(EIO, std::generic_category()) : std::error_code();
    };
    return layer;
}

// Root may change anything, so a case about missing permissions runs again as "nobody" in
// a child process. Answers the child's output when it ran the case, nothing when it could not.
inline std::optional<QByteArray> runAsNobody(const QString& testName)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                            QCoreApplication::applicationFilePath(), "--gtest_filter=" + testName});
    child.waitForFinished(60'000);
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    if (!output.contains("[ RUN      ] " + testName.toUtf8()))
        return std::nullopt;
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
    return output;
}

// The permission bits of what is at the path itself (a link is not followed).
inline mode_t permissionsOf(const QString& path)
{
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return mode_t(-1);
    return status.st_mode & 07777;
}

// Every folder and file below the folder (as treeOf), with its permission bits in octal.
inline std::map<std::string, std::string> permissionsBelow(const QString& folder)
{
    std::map<std::string, std::string> modes;
    for (const QString& entry : treeOf(folder))
        modes[entry.toStdString()] = QString::number(permissionsOf(folder + u'/' + entry), 8).toStdString();
    return modes;
}

// The process's umask for a test, given back when it ends.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) { }
    ~ScopedUmask() { ::umask(m_previous); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_previous;
};

// Gives an environment variable back its value (or its absence) when the test ends.
class SavedVariable {
public:
    explicit SavedVariable(const char* name)
        : m_name(name),
          m_value(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    { }
    ~SavedVariable()
    {
        if (m_value)
            qputenv(m_name, *m_value);
        else
            qunsetenv(m_name);
    }
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_value;
};

inline std::error_code posix(int code)
{
    return {code, std::generic_category()};
}

} // namespace tarnwick::testing
