/*
 * Redirects the home and XDG variables into a temporary tree and puts the earlier environment back
 * on destruction. The environment belongs to the whole process, so nested instances must end in
 * reverse order.
 */
#include "tests/support/FreshHome.h"

#include <QDir>
#include <QFile>

namespace brackwen::testing {

namespace {
constexpr const char* kFolders[][2] = {
    {"HOME", "home"},
    {"XDG_CONFIG_HOME", "home/.config"},
    {"XDG_DATA_HOME", "home/.local/share"},
    {"XDG_STATE_HOME", "home/.local/state"},
    {"XDG_CACHE_HOME", "home/.cache"},
    {"XDG_RUNTIME_DIR", "runtime"},
};
}

FreshHome::FreshHome()
{
    if (!m_dir.isValid())
        qFatal("FreshHome: cannot create a temporary folder: %s", qPrintable(m_dir.errorString()));
    for (const auto& [variable, relative] : kFolders) {
        const QString folder = m_dir.filePath(QString::fromLatin1(relative));
        QDir().mkpath(folder);
        // The XDG rules demand a runtime folder that only its owner can enter.
        if (QByteArray(variable) == "XDG_RUNTIME_DIR")
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Saved before it is overwritten; nullopt marks a variable that was unset, which the
        // destructor must tell from an empty one.
        m_saved[variable] = qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable)) : std::nullopt;
        qputenv(variable, QFile::encodeName(folder));
    }
}

FreshHome::~FreshHome()
{
    for (const auto& [variable, value] : m_saved) {
        if (value)
            qputenv(variable.constData(), *value);
        else
            qunsetenv(variable.constData());
    }
}

} // namespace brackwen::testing
