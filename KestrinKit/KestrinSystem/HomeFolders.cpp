/*
 * Works out the home folder and four base folders, from the environment or from a given path, and
 * lists those that are narrow enough to count as base folders. current() starts from the result of
 * under() and lets each valid variable replace its default.
 */
#include "KestrinKit/KestrinSystem/HomeFolders.h"

#include <QDir>

namespace kestrin {

namespace {

// The XDG rule: a variable that is unset, empty or relative counts as unset.
QString baseFolder(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

bool isSameOrParent(const QString& folder, const QString& of)
{
    // The added slash keeps /home/a from counting as a parent of /home/ab. The root needs its own
    // test, as adding a slash to it would give "//".
    return folder == of || folder == u"/" || of.startsWith(folder + u'/');
}

} // namespace

HomeFolders HomeFolders::current()
{
    const HomeFolders standard = under(QDir::homePath());
    return {
        standard.home,
        baseFolder("XDG_DATA_HOME", standard.data),
        baseFolder("XDG_CONFIG_HOME", standard.config),
        baseFolder("XDG_STATE_HOME", standard.state),
        baseFolder("XDG_CACHE_HOME", standard.cache),
    };
}

HomeFolders HomeFolders::under(const QString& home)
{
    const QString clean = QDir::cleanPath(home);
    return {
        clean,
        clean + QStringLiteral("/.local/share"),
        clean + QStringLiteral("/.config"),
        clean + QStringLiteral("/.local/state"),
        clean + QStringLiteral("/.cache"),
    };
}

QStringList HomeFolders::bases() const
{
    const QString cleanHome = QDir::cleanPath(home);
    QStringList result;
    for (const QString& base : {data, config, state, cache}) {
        if (!QDir::isAbsolutePath(base))
            continue;
        // The fields may hold uncleaned paths, so each is cleaned before it is compared. Two
        // variables pointing to /srv/x yield one entry, at the place of the first.
        const QString clean = QDir::cleanPath(base);
        if (!isSameOrParent(clean, cleanHome) && !result.contains(clean))
            result << clean;
    }
    return result;
}

} // namespace kestrin
