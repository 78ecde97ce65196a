/*
 * Decides which paths an uninstall may remove and how the executable can go. AppFacts::probe()
 * gathers the facts about the executable from the package manager and the file system; make()
 * combines them with the configuration and the user's choice, and itself only computes on strings.
 * Paths meant for removal pass through isRemovable(), directly or by way of removable(), so that
 * is the place to change what may be deleted. The plan carries cleaned paths, which later
 * comparisons rely on.
 */
#include "KestrinKit/KestrinSystem/UninstallPlan.h"

#include "KestrinKit/KestrinSystem/UninstallConfiguration.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

#include <sys/statvfs.h>
#include <unistd.h>

namespace kestrin {

namespace {

// Folders below the bases that every application shares.
QStringList sharedFolders(const HomeFolders& home)
{
    const QString data = QDir::cleanPath(home.data);
    return {
        QDir::cleanPath(home.config) + QStringLiteral("/autostart"),
        data + QStringLiteral("/applications"),
        data + QStringLiteral("/icons"),
        data + QStringLiteral("/mime"),
        data + QStringLiteral("/Trash"),
    };
}

bool isInside(const QString& path, const QString& folder)
{
    // The added slash makes the match end at a folder boundary: "/a/cached/x" is not inside
    // "/a/cache", and a folder is not inside itself. An empty folder contains nothing.
    return !folder.isEmpty() && path.startsWith(folder + u'/');
}

// "pkg: /usr/bin/x" (or "a, b: /usr/bin/x"); diversion lines name no owner.
std::optional<QString> ownerIn(const QString& output, const QString& file)
{
    const QString suffix = QStringLiteral(": ") + file;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.endsWith(suffix) && !line.startsWith(QLatin1String("diversion by ")))
            return line.chopped(suffix.size());
    }
    return std::nullopt;
}

std::optional<QString> owningPackage(const QString& file)
{
    QProcess query;
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.start(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), file});
    // Waits up to 10 s. A tool that is missing, too slow, crashed or ends with an error, as it
    // does for a file that no package owns, all count as "no package".
    if (!query.waitForFinished(10000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return std::nullopt;
    return ownerIn(QString::fromLocal8Bit(query.readAllStandardOutput()), file);
}

} // namespace

UninstallPlan::AppFacts UninstallPlan::AppFacts::probe(const QString& file, const QString& buildDir)
{
    AppFacts facts;
    facts.file = QDir::cleanPath(file);
    facts.buildDir = buildDir.isEmpty() ? QString() : QDir::cleanPath(buildDir);
    facts.package = owningPackage(facts.file);
    const QByteArray path = QFile::encodeName(facts.file);
    struct statvfs volume { };
    // A failed read counts as writable.
    facts.readOnlyVolume = ::statvfs(path.constData(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
    // The folder is tested, not the file, because moving or deleting a file changes the folder's
    // entries.
    facts.folderWritable = ::access(QFile::encodeName(QFileInfo(facts.file).path()).constData(), W_OK) == 0;
    return facts;
}

UninstallPlan UninstallPlan::make(const UninstallConfiguration& configuration, const HomeFolders& home,
                                  const AppFacts& app, bool keepData, const std::optional<QString>& logFolder,
                                  const QStringList& reporterCaches)
{
    UninstallPlan plan;
    plan.bundleID = configuration.bundleID;
    plan.home = home;
    plan.appBundle = app.file;
    plan.appLocation = location(app);
    if (plan.appLocation == AppLocation::buildTree)
        plan.appOwner = app.buildDir;
    else if (plan.appLocation == AppLocation::systemPackage)
        plan.appOwner = app.package.value_or(QString());
    // Worked out whatever the user chose, so a plan made before the question already knows the
    // data folders to measure.
    plan.data = removable(configuration.dataFolders, home);

    QStringList candidates;
    // Keeping the data spares these folders only; caches, logs and the autostart entry go in
    // either case.
    if (!keepData)
        candidates << plan.data;
    candidates << configuration.cacheFolders << reporterCaches;
    candidates << logFolder.value_or(home.state + u'/' + configuration.appName);
    if (!configuration.bundleID.isEmpty())
        candidates << autostartEntry(home, configuration.bundleID);
    // The whole list passes the guard, including the reporter's caches, the log folder and the
    // autostart entry. Data folders pass it a second time, which changes nothing.
    plan.remove = removable(candidates, home);

    plan.keepsData = keepData;
    if (keepData) {
        plan.keep = plan.data;
    } else {
        plan.keychainServices = configuration.keychainServices;
        // Kept apart from `remove`, so that the settings file can go after everything else.
        // Without a settings object the path is empty, which isRemovable() refuses as not
        // absolute.
        const QString file = configuration.defaults ? configuration.defaults->filePath() : QString();
        if (isRemovable(file, home))
            plan.defaultsDomain = QDir::cleanPath(file);
    }
    return plan;
}

bool UninstallPlan::isRemovable(const QString& path, const HomeFolders& home)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    // Cleaned before comparing, so that ".." cannot lead out: with the base "/home/u/.cache", the
    // path "/home/u/.cache/app/../.." becomes "/home/u" and is refused.
    const QString clean = QDir::cleanPath(path);
    const QStringList bases = home.bases();
    // Only the shared folders themselves are refused. What lies inside them can pass, as the entry
    // from autostartEntry() must.
    if (bases.contains(clean) || sharedFolders(home).contains(clean))
        return false;
    return std::any_of(bases.begin(), bases.end(), [&](const QString& base) { return isInside(clean, base); });
}

QStringList UninstallPlan::removable(const QStringList& paths, const HomeFolders& home)
{
    QStringList result;
    for (const QString& path : paths) {
        if (!isRemovable(path, home))
            continue;
        const QString clean = QDir::cleanPath(path);
        if (!result.contains(clean))
            result << clean;
    }
    return result;
}

UninstallPlan::AppLocation UninstallPlan::location(const AppFacts& app)
{
    // The order of the tests decides when several apply: an executable in its build folder is
    // buildTree even if that folder is read-only, and a packaged file is systemPackage even if its
    // folder is not writable. An empty buildDir matches nothing.
    if (isInside(QDir::cleanPath(app.file), app.buildDir))
        return AppLocation::buildTree;
    if (app.package)
        return AppLocation::systemPackage;
    if (app.readOnlyVolume)
        return AppLocation::readOnlyVolume;
    if (!app.folderWritable)
        return AppLocation::protectedFolder;
    return AppLocation::installed;
}

QString UninstallPlan::caseName(AppLocation location)
{
    switch (location) {
    case AppLocation::installed:
        return QStringLiteral("installed");
    case AppLocation::buildTree:
        return QStringLiteral("buildTree");
    case AppLocation::systemPackage:
        return QStringLiteral("systemPackage");
    case AppLocation::readOnlyVolume:
        return QStringLiteral("readOnlyVolume");
    case AppLocation::protectedFolder:
        return QStringLiteral("protectedFolder");
    }
    return {};
}

QString UninstallPlan::autostartEntry(const HomeFolders& home, const QString& bundleID)
{
    return QDir::cleanPath(home.config) + QStringLiteral("/autostart/") + bundleID + QStringLiteral(".desktop");
}

} // namespace kestrin
