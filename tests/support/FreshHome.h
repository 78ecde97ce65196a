#pragma once

#include <QByteArray>
#include <QTemporaryDir>

#include <map>
#include <optional>

namespace brackwen::testing {

// Points HOME and the XDG folders at a new temporary tree for as long as it lives, so
// that no test sees what another test (or the developer's own desktop) left behind.
class FreshHome {
public:
    FreshHome();
    ~FreshHome();
    FreshHome(const FreshHome&) = delete;
    FreshHome& operator=(const FreshHome&) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

} // namespace brackwen::testing
