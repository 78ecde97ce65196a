/*
 * Resolves a module's entry function, first among the symbols already in the process and then from
 * module files in the given folders, and yields either a callable pointer or an error with a
 * readable description. The first folder that holds the file decides: a file that fails to load or
 * lacks the entry ends the search with an error, and later folders are not tried.
 */
#include "KestrinKit/KestrinPlugins/FeaturePlugin.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace kestrin {

namespace {

QString dlError()
{
    // dlerror() clears the pending message as it returns it, so it is called once and the result
    // kept.
    const char* message = dlerror();
    return message ? QString::fromLocal8Bit(message) : QStringLiteral("unknown error");
}

} // namespace

std::variant<FeaturePlugin::Entry, PluginError> FeaturePlugin::find(const PluginName& name, const QStringList& folders)
{
    if (void* linked = dlsym(RTLD_DEFAULT, name.entry))
        return reinterpret_cast<Entry>(linked);
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(QLatin1String(name.fileName));
        if (!QFileInfo::exists(path))
            continue;
        // Never closed (RTLD_NODELETE): threads and objects of the module may outlive us.
        void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!module)
            return PluginError{QStringLiteral("%1 cannot be loaded: %2").arg(path, dlError())};
        void* entry = dlsym(module, name.entry);
        if (!entry)
            return PluginError{QStringLiteral("%1 has no %2").arg(path, QLatin1String(name.entry))};
        return reinterpret_cast<Entry>(entry);
    }
    return PluginError{QStringLiteral("%1 is not in %2")
                           .arg(QLatin1String(name.fileName), folders.join(QStringLiteral(", ")))};
}

void FeaturePlugin::logFailure(const PluginError& error)
{
    qWarning("Feature plugin unavailable: %s", qUtf8Printable(error.description));
}

QStringList FeaturePlugin::defaultFolders()
{
    // Resolving the link gives the real binary, even when the program was started through a
    // symlink.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QDir beside = QFileInfo(executable).dir();
    return {beside.path(), QDir::cleanPath(beside.filePath(QStringLiteral(BRACKWEN_PLUGIN_INSTALL_FOLDER)))};
}

} // namespace kestrin
