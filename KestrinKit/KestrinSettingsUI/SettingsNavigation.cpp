#include "KestrinKit/KestrinSettingsUI/SettingsNavigation.h"

namespace kestrin {

SettingsNavigation::SettingsNavigation(const QString& start, QObject* parent)
    : QObject(parent)
    , m_current(start)
{
}

void SettingsNavigation::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    const bool wasSelected = m_query.isEmpty();
    m_query = query;
    emit queryChanged(m_query);
    if (wasSelected != m_query.isEmpty())
        emit selectionChanged();
}

std::optional<QString> SettingsNavigation::selection() const
{
    if (!m_query.isEmpty())
        return std::nullopt;
    return m_current;
}

void SettingsNavigation::setSelection(const std::optional<QString>& section)
{
    if (section)
        goTo(*section);
}

void SettingsNavigation::setCurrent(const QString& section)
{
    if (section == m_current)
        return;
    m_current = section;
    emit currentChanged(m_current);
    if (m_query.isEmpty())
        emit selectionChanged();
}

void SettingsNavigation::goTo(const QString& section)
{
    setQuery(QString());
    if (section == m_current)
        return;
    m_back.append(m_current);
    m_forward.clear();
    emit historyChanged();
    setCurrent(section);
}

void SettingsNavigation::step(QStringList& from, QStringList& to)
{
    if (from.isEmpty())
        return;
    const QString target = from.takeLast();
    setQuery(QString());
    to.append(m_current);
    emit historyChanged();
    setCurrent(target);
}

void SettingsNavigation::goBack()
{
    step(m_back, m_forward);
}

void SettingsNavigation::goForward()
{
    step(m_forward, m_back);
}

} // namespace kestrin
