/*
 * Moves a settings window between sections and keeps its history and search text. An operation
 * notes the selection before it starts, changes the fields through the store methods and calls
 * tellSelection() last, so clearing a search and changing section together send one
 * selectionChanged.
 */
#include "KestrinKit/KestrinSettingsUI/SettingsNavigation.h"

namespace kestrin {

SettingsNavigation::SettingsNavigation(const QString& start, QObject* parent)
    : QObject(parent)
    , m_current(start)
{
}

void SettingsNavigation::setQuery(const QString& query)
{
    const auto before = selection();
    storeQuery(query);
    tellSelection(before);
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

void SettingsNavigation::storeQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged(m_query);
}

void SettingsNavigation::storeCurrent(const QString& section)
{
    if (section == m_current)
        return;
    m_current = section;
    emit currentChanged(m_current);
}

void SettingsNavigation::tellSelection(const std::optional<QString>& before)
{
    // Typing on from "a" to "ab" sends nothing here, as both selections are none.
    if (selection() != before)
        emit selectionChanged();
}

void SettingsNavigation::goTo(const QString& section)
{
    const auto before = selection();
    storeQuery(QString());
    if (section != m_current) {
        // The old section is recorded before storeCurrent() overwrites it, so historyChanged
        // listeners still read the old current().
        m_back.append(m_current);
        m_forward.clear();
        emit historyChanged();
        storeCurrent(section);
    }
    tellSelection(before);
}

void SettingsNavigation::step(QStringList& from, QStringList& to)
{
    if (from.isEmpty())
        return;
    const auto before = selection();
    // At C with Back [A, B], goBack() takes B, leaves Back [A], puts C on Forward and shows B.
    const QString target = from.takeLast();
    storeQuery(QString());
    to.append(m_current);
    emit historyChanged();
    storeCurrent(target);
    tellSelection(before);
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
